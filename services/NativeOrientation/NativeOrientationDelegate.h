#pragma once
// The application-delegate subscriber that answers the system's
// supported-orientations question with the orientation lock, for any
// window. Main thread only.
#include "platform/dispatch/ThreadRestriction.h"
#include "platform/modulehost/AppDelegateSubscriber.h"

namespace tessaly {

class NativeOrientationDelegate final : public platform::AppDelegateSubscriber {
public:
  MAIN_THREAD_ONLY platform::InterfaceOrientationMask supportedInterfaceOrientations(
      platform::Application& app, const std::shared_ptr<platform::Window>& window) override;
};

}  // namespace tessaly
