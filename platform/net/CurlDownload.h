#pragma once
// One blocking HTTP download through a libcurl easy handle, written into an
// open file. Runs on the calling thread and returns when the transfer ends;
// `cancelled` is polled while it runs. Redirects are followed by hand so that
// every hop is checked: only http and https, never from https down to http,
// at most kMaxRedirects. The body of the final reply is what the file holds;
// a body larger than the configuration's maximumResponseBytes ends the
// transfer with DataLengthExceedsMaximum.
#include <atomic>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/net/URLSessionConfiguration.h"

namespace platform {

struct DownloadTransferResult {
  std::optional<URLResponse> response;
  std::optional<Error> error;
};

DownloadTransferResult performDownload(const URLRequest& request, const URLSessionConfiguration& configuration,
                                       const std::atomic<bool>& cancelled, int fd);

}  // namespace platform
