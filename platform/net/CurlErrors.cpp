/*
 * Turns libcurl's result codes into the URL session's errors, and seconds into the millisecond
 * values of libcurl's time-out options. The transfers use the first when a perform fails and the
 * second when they set their limits.
 */
#include "platform/net/CurlErrors.h"

#include <cmath>
#include <cstring>

#include "platform/net/URLError.h"

namespace platform {

Error urlErrorForCurlCode(CURLcode code, const char* detail) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return makeURLError(URLErrorCode::TimedOut);
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The transfers let only http and https reach libcurl, so this is
      // mostly the reply: no status line (HTTP/0.9) or an unknown version.
      // libcurl's own refusal of a scheme says "Protocol ...".
      if (std::strncmp(detail, "Protocol ", 9) == 0) return makeURLError(URLErrorCode::UnsupportedURL);
      // Any other text in the buffer is kept, since BadServerResponse is one of the codes whose
      // description shows the detail.
      return makeURLError(URLErrorCode::BadServerResponse, detail);
    case CURLE_URL_MALFORMAT: return makeURLError(URLErrorCode::BadURL);
    case CURLE_COULDNT_RESOLVE_HOST: return makeURLError(URLErrorCode::CannotFindHost);
    case CURLE_COULDNT_CONNECT: return makeURLError(URLErrorCode::CannotConnectToHost);
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return makeURLError(URLErrorCode::NetworkConnectionLost);
    case CURLE_TOO_MANY_REDIRECTS: return makeURLError(URLErrorCode::HTTPTooManyRedirects);
    case CURLE_FILESIZE_EXCEEDED: return makeURLError(URLErrorCode::DataLengthExceedsMaximum);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return makeURLError(URLErrorCode::ServerCertificateUntrusted, detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER: return makeURLError(URLErrorCode::SecureConnectionFailed, detail);
    // The buffer's text is used when there is any; otherwise libcurl's generic text for the code,
    // so an Unknown error always carries a reason.
    default: return makeURLError(URLErrorCode::Unknown, detail[0] ? detail : curl_easy_strerror(code));
  }
}

long curlMilliseconds(double seconds) {
  // The negated test also catches NaN as well as zero and negatives.
  if (!(seconds > 0)) return 1;
  // Rounding up means a positive fraction never becomes 0: 0.0001 s gives 1 ms, and 2.5 s gives
  // 2500 ms.
  const double ms = std::ceil(seconds * 1000.0);
  return ms > 2'000'000'000.0 ? 2'000'000'000L : static_cast<long>(ms);
}

}  // namespace platform
