/*
 * Runs the general HTTP transfer into `fd` and keeps only the response and the error of its
 * result.
 */
#include "platform/net/CurlDownload.h"

#include <utility>

#include "platform/net/CurlTransfer.h"

namespace platform {

DownloadTransferResult performDownload(const URLRequest& request, const URLSessionConfiguration& configuration,
                                       const std::atomic<bool>& cancelled, int fd) {
  TransferResult result = performTransfer(request, configuration, cancelled, fd);
  return {std::move(result.response), std::move(result.error)};
}

}  // namespace platform
