#pragma once
// A request for a URL session: method, headers, body, time-out and cache
// policy. A plain value; copy it freely.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/URL.h"

namespace platform {

enum class URLRequestCachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData };

// Which redirects a transfer follows (at most 10). A target the policy
// refuses ends the transfer with the redirect's own reply as the response; a
// target that is not http or https, or plain http after https, fails it
// with UnsupportedURL whatever the policy.
enum class URLRedirectPolicy {
  // Any http or https target, but never from https down to http.
  FollowSecure,
  // Only a target of the same scheme, host and port (for private data
  // meant for one host).
  SameOrigin,
};

struct URLRequest {
  explicit URLRequest(URL u) : url(std::move(u)) {}

  URL url;
  std::string httpMethod = "GET";
  std::vector<std::pair<std::string, std::string>> headers;  // in the order set
  std::string httpBody;
  // Seconds without progress after which the request fails as timed out
  // (the session's request time-out applies when it is shorter).
  double timeoutInterval = 60.0;
  URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
  URLRedirectPolicy redirectPolicy = URLRedirectPolicy::FollowSecure;
  // Seconds for the whole transfer, redirects included, however steadily
  // data arrives; the session's resource time-out applies when it is
  // shorter. Expiry fails the request as timed out.
  std::optional<double> totalTimeoutInterval;
  // Bytes of the reply's body beyond which the transfer fails with
  // DataLengthExceedsMaximum; the session's bound applies when it is smaller.
  std::optional<std::int64_t> maximumResponseBytes;
  // A PEM file of certificates trusted for this request in addition to the
  // session's and the system's. Server verification always stays on.
  std::optional<std::string> additionalTrustAnchorsFile;

  // Replaces a header of the same name (names compare without case).
  void setValue(const std::string& value, const std::string& field);
};

}  // namespace platform
