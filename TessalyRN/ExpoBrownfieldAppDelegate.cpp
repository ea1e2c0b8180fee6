/*
 * Tells each registered subscriber at construction that delegate initialisation begins, then
 * expands the platform's callback list into one forwarding method per callback.
 */
#include "TessalyRN/ExpoBrownfieldAppDelegate.h"

#include "platform/dispatch/ThreadChecker.h"
#include "platform/modulehost/AppDelegateSubscriberManager.h"
#include "platform/modulehost/AppDelegateSubscriberRegistry.h"

namespace tessaly {

using platform::AppDelegateSubscriber;
using Manager = platform::AppDelegateSubscriberManager;

ExpoBrownfieldAppDelegate::ExpoBrownfieldAppDelegate() {
  for (const auto& subscriber : platform::AppDelegateSubscriberRegistry::subscribers()) {
    AppDelegateSubscriber::answered([&] { subscriber->appDelegateWillBeginInitialization(); });
  }
}

// Each generated body checks the main thread and returns whatever the manager's static method of
// the same name answers.
#define TESSALY_FORWARD_CALLBACK(Kind, Result, name, Parameters, Arguments) \
  Result ExpoBrownfieldAppDelegate::name Parameters {                         \
    CHECK_ON_MAIN_THREAD();                                                   \
    return Manager::name Arguments;                                           \
  }
PLATFORM_APPLICATION_DELEGATE_CALLBACKS(TESSALY_FORWARD_CALLBACK)
#undef TESSALY_FORWARD_CALLBACK

}  // namespace tessaly
