// What a libcurl result says to the caller of a URL session.
#include <gtest/gtest.h>

#include "platform/net/CurlErrors.h"
#include "platform/net/URLError.h"

namespace platform {
namespace {

// The same libcurl code, unsupported protocol, maps to two errors by its detail text. A reply read
// as HTTP/0.9 becomes a bad server response whose description carries the detail in parentheses. A
// refused scheme becomes an unsupported URL with no detail.
TEST(CurlErrorsTest, aReplyThatIsNotHttpIsABadServerReplyNotAnUnsupportedScheme) {
  struct Case {
    const char* name;
    CURLcode code;
    const char* detail;
    URLErrorCode expected;
    const char* description;
  };
  const Case cases[] = {
      {"no status line", CURLE_UNSUPPORTED_PROTOCOL, "Received HTTP/0.9 when not allowed",
       URLErrorCode::BadServerResponse,
       "The server's reply is not an HTTP response. (Received HTTP/0.9 when not allowed)"},
      {"libcurl refused the scheme", CURLE_UNSUPPORTED_PROTOCOL, "Protocol \"ftp\" not supported",
       URLErrorCode::UnsupportedURL, "The URL's scheme is not supported."},
      {"malformed URL", CURLE_URL_MALFORMAT, "", URLErrorCode::BadURL, "The URL is not valid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A malformed URL with empty detail gives a bad URL with a fixed description.
    const Error error = urlErrorForCurlCode(c.code, c.detail);
    EXPECT_EQ(error.domain, kURLErrorDomain);
    EXPECT_EQ(error.code, static_cast<std::int64_t>(c.expected));
    EXPECT_EQ(error.description, c.description);
  }
}

}  // namespace
}  // namespace platform
