#pragma once
// A running React Native instance: the bundle URL it loaded and whatever was
// attached to it when it started (the module host attaches itself). It is
// owned by the root-view factory under the key "_reactHost"; when the last
// owner lets go, its invalidation handlers run, the last added first, on the
// releasing thread (the main thread). Root views hold their host weakly.
#include <functional>
#include <optional>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/runtime/RuntimeObject.h"

namespace platform {

class ReactHost : public RuntimeObject {
public:
  explicit ReactHost(std::optional<URL> bundleURL) : bundleURL_(std::move(bundleURL)) {}
  ~ReactHost() override;
  ReactHost(const ReactHost&) = delete;
  ReactHost& operator=(const ReactHost&) = delete;

  const std::optional<URL>& bundleURL() const { return bundleURL_; }
  void onInvalidate(std::function<void()> handler) { invalidationHandlers_.push_back(std::move(handler)); }

private:
  const std::optional<URL> bundleURL_;
  std::vector<std::function<void()>> invalidationHandlers_;
};

}  // namespace platform
