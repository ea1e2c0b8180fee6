/*
 * Builds URLErrorDomain errors: each code's fixed English description, with a caller's detail
 * appended only for codes whose name alone says too little.
 */
#include "platform/net/URLError.h"

#include "platform/dispatch/Fatal.h"

namespace platform {
namespace {

// A value outside the listed enumerators, which a cast can produce, falls past the switch to
// VERIFY_NOT_REACHED.
const char* describe(URLErrorCode code) {
  switch (code) {
    case URLErrorCode::Cancelled: return "The request was cancelled.";
    case URLErrorCode::BadURL: return "The URL is not valid.";
    case URLErrorCode::TimedOut: return "The request timed out.";
    case URLErrorCode::UnsupportedURL: return "The URL's scheme is not supported.";
    case URLErrorCode::CannotFindHost: return "The server's host name could not be resolved.";
    case URLErrorCode::CannotConnectToHost: return "Could not connect to the server.";
    case URLErrorCode::NetworkConnectionLost: return "The connection was lost before the server replied.";
    case URLErrorCode::HTTPTooManyRedirects: return "The server redirected too many times.";
    case URLErrorCode::BadServerResponse: return "The server's reply is not an HTTP response.";
    case URLErrorCode::SecureConnectionFailed: return "The secure connection to the server failed.";
    case URLErrorCode::ServerCertificateUntrusted: return "The server's certificate could not be verified.";
    case URLErrorCode::DataLengthExceedsMaximum: return "The response is larger than allowed.";
    case URLErrorCode::CannotCreateFile: return "The downloaded file could not be created.";
    case URLErrorCode::CannotWriteToFile: return "The downloaded file could not be written.";
    case URLErrorCode::Unknown: return "The request failed.";
  }
  VERIFY_NOT_REACHED(code);
}

}  // namespace

Error makeURLError(URLErrorCode code, const std::string& detail) {
  // The enumerator's value becomes the numeric code, so TimedOut gives -1001.
  Error error{kURLErrorDomain, static_cast<std::int64_t>(code), describe(code)};
  // Other codes drop the detail: urlErrorForCurlCode's libcurl text for ServerCertificateUntrusted
  // is lost here. BadServerResponse with "x" gives "The server's reply is not an HTTP response.
  // (x)".
  const bool detailed = code == URLErrorCode::Unknown || code == URLErrorCode::BadServerResponse ||
                        code == URLErrorCode::CannotCreateFile || code == URLErrorCode::CannotWriteToFile;
  // An empty detail adds nothing, not "()".
  if (detailed && !detail.empty()) error.description += " (" + detail + ")";
  return error;
}

}  // namespace platform
