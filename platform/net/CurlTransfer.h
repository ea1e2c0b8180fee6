#pragma once
// One blocking HTTP transfer through a libcurl easy handle, for the URL
// session's workers and the background transfer service. Runs on the calling
// thread and returns when the transfer ends; `cancelled` is polled while it
// runs. Redirects are followed by hand, one hop at a time, so that every
// target is checked before anything is sent to it (see URLRedirectPolicy):
// at most kMaxRedirects; a target that is not http or https, or plain http
// after https, fails as UnsupportedURL; a target the policy refuses ends the
// transfer with the redirect's own reply. A Location resolves against the
// hop's URL by the platform's URL parser.
//
// libcurl is given each URL as the serialisation of its parsed parts, never
// its text: a URL without a host, or with user info, fails as
// UnsupportedURL before anything is sent, be it the request's, a redirect's
// target or a stored task's.
#include <atomic>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/net/URLSessionConfiguration.h"

namespace platform {

struct TransferResult {
  std::optional<std::string> body;  // not set when the body went into a file
  std::optional<URLResponse> response;
  std::optional<Error> error;
};

// The final reply's body is kept in memory, or written into the open file
// `bodyFile` when one is given (started over at each hop). A body larger
// than the configuration's maximumResponseBytes (or the request's, when
// smaller) ends the transfer with
// DataLengthExceedsMaximum; a write to the file that fails, with
// CannotWriteToFile.
TransferResult performTransfer(const URLRequest& request, const URLSessionConfiguration& configuration,
                               const std::atomic<bool>& cancelled, std::optional<int> bodyFile = std::nullopt);

}  // namespace platform
