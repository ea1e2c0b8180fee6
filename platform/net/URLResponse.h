#pragma once
// What a server answered. Every reply of the URL session is an HTTP reply
// (the session speaks only http and https), but code that reads a response
// checks isHTTP() as it would on the phone.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/URL.h"

namespace platform {

struct URLResponse {
  URL url;                              // after redirects
  std::optional<int> statusCode;        // set for HTTP replies
  std::string mimeType;                 // lower case, without parameters; may be empty
  std::int64_t expectedContentLength = -1;
  std::vector<std::pair<std::string, std::string>> headers;  // of the final reply

  bool isHTTP() const { return statusCode.has_value(); }
};

}  // namespace platform
