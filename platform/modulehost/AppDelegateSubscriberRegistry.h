#pragma once
// The process-wide subscriber chain. On first use it is filled from the
// module provider's ordered subscriber list (each class instantiated once);
// registerSubscriber appends further subscribers (hosts and tests). Used on
// the main thread, as the callbacks are.
#include <memory>
#include <vector>

#include "platform/modulehost/AppDelegateSubscriber.h"

namespace platform {

class AppDelegateSubscriberRegistry {
public:
  static std::vector<std::shared_ptr<AppDelegateSubscriber>> subscribers();
  static void registerSubscriber(std::shared_ptr<AppDelegateSubscriber> subscriber);
};

}  // namespace platform
