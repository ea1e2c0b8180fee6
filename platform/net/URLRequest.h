#pragma once
// A request for a URL session: method, headers, body, time-out and cache
// policy. A plain value; copy it freely.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/URL.h"

namespace platform {

enum class URLRequestCachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData };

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
  // A PEM file of certificates trusted for this request in addition to the
  // session's and the system's. Server verification always stays on.
  std::optional<std::string> additionalTrustAnchorsFile;

  // Replaces a header of the same name (names compare without case).
  void setValue(const std::string& value, const std::string& field);
};

}  // namespace platform
