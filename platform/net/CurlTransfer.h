#pragma once
// One blocking HTTP transfer through a libcurl easy handle, for the URL
// session's workers. Runs on the calling thread and returns when the
// transfer ends; `cancelled` is polled while it runs.
#include <atomic>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/net/URLSessionConfiguration.h"

namespace platform {

struct TransferResult {
  std::optional<std::string> body;
  std::optional<URLResponse> response;
  std::optional<Error> error;
};

TransferResult performTransfer(const URLRequest& request, const URLSessionConfiguration& configuration,
                               const std::atomic<bool>& cancelled);

// libcurl's process-wide initialisation. It runs when the platform loads,
// before the program starts threads; calling it again does nothing.
void ensureCurlGlobalInit();

}  // namespace platform
