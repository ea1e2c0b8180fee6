#pragma once
// The JavaScript module "IterableDelegate": reads, clears and acknowledges
// the stored payload of the last notification response, and sends
// "onRemoteNotificationReceived" for remote notifications. Its functions are
// synchronous and run on the calling JavaScript thread. The live instance is
// reachable process-wide (activeModule) between its create and destroy
// hooks, held weakly, so the proxy can send events from the main thread.
#include <memory>

#include "platform/modulehost/Module.h"

namespace tessaly {

inline constexpr const char* kRemoteNotificationEvent = "onRemoteNotificationReceived";

class IterableDelegateModule final : public platform::Module {
public:
  platform::ModuleDefinition definition() override;

  // The live instance, if any. Safe from any thread.
  static std::shared_ptr<IterableDelegateModule> activeModule();
};

}  // namespace tessaly
