#pragma once
// Errors of the URL session, in the domain "URLErrorDomain": a transfer that
// got no HTTP reply (or was refused before it began) ends with one of these.
#include <cstdint>
#include <string>

#include "platform/foundation/Error.h"

namespace platform {

inline constexpr const char* kURLErrorDomain = "URLErrorDomain";

enum class URLErrorCode : std::int64_t {
  Unknown = -1,
  Cancelled = -999,
  BadURL = -1000,
  TimedOut = -1001,
  UnsupportedURL = -1002,
  CannotFindHost = -1003,
  CannotConnectToHost = -1004,
  NetworkConnectionLost = -1005,
  HTTPTooManyRedirects = -1007,
  BadServerResponse = -1011,
  SecureConnectionFailed = -1200,
  ServerCertificateUntrusted = -1202,
  DataLengthExceedsMaximum = -1103,
  CannotCreateFile = -3000,
  CannotWriteToFile = -3003,
};

// `detail` (the system's reason, or libcurl's own text) is added to the
// description of Unknown, BadServerResponse and the file errors, where the
// code alone does not say what went wrong.
Error makeURLError(URLErrorCode code, const std::string& detail = "");

}  // namespace platform
