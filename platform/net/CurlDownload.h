#pragma once
// One blocking HTTP download into an open file: performTransfer
// (CurlTransfer.h) with the body written into `fd`.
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
