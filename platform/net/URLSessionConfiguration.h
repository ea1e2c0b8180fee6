#pragma once
// Settings of a URL session. Time-outs are real time (libcurl's), in
// seconds; tests shorten them so that a stalled server fails fast.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct URLSessionConfiguration {
  // Seconds without progress before a request fails as timed out; a
  // request's own time-out applies when it is shorter.
  double timeoutIntervalForRequest = 60.0;
  // Seconds for a whole transfer.
  double timeoutIntervalForResource = 7.0 * 24 * 3600;
  // Seconds to set up the connection (TCP and TLS), capped by the two above.
  double connectTimeout = 30.0;
  // Responses larger than this fail with DataLengthExceedsMaximum.
  std::int64_t maximumResponseBytes = 64LL * 1024 * 1024;
  // A PEM file of extra trusted certificates for every request of the
  // session (in addition to the system's). Verification is never off.
  std::optional<std::string> additionalTrustAnchorsFile;
};

}  // namespace platform
