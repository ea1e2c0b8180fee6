#pragma once
// The base of the module host's application-delegate subscribers. Every
// callback is optional: a subscriber overrides the ones it answers, and the
// base's own versions mean "does not answer" (the manager skips such a
// subscriber for that callback, as if it did not respond to the selector).
// An override must therefore never call the base's version of the callback
// it answers: that would mark it as not answering. Callbacks arrive on the
// main thread, in chain order: the caller's promise, which the manager
// checks at each of its entries. The callbacks come from one list
// (platform/uikit/ApplicationDelegateCallbacks.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/runtime/RuntimeObject.h"
#include "platform/uikit/ApplicationDelegateCallbacks.h"
#include "platform/uikit/UIKitTypes.h"

namespace platform {

class AppDelegateSubscriber : public RuntimeObject {
public:
  using VoidCompletion = std::function<void()>;
  using FetchCompletion = std::function<void(BackgroundFetchResult)>;
  using RestorationHandler = std::function<void(std::optional<RestorableObjects>)>;
  using BoolCompletion = std::function<void(bool)>;

  // The notice that an application delegate begins its initialisation.
  virtual void appDelegateWillBeginInitialization();

#define PLATFORM_DECLARE_SUBSCRIBER_CALLBACK(Kind, Result, name, Parameters, Arguments) virtual Result name Parameters;
  PLATFORM_APPLICATION_DELEGATE_CALLBACKS(PLATFORM_DECLARE_SUBSCRIBER_CALLBACK)
#undef PLATFORM_DECLARE_SUBSCRIBER_CALLBACK

  // For the manager: runs `call` and tells whether the subscriber answered.
  template <class F>
  static bool answered(F&& call) {
    notAnswered() = false;
    call();
    const bool result = !notAnswered();
    notAnswered() = false;
    return result;
  }

protected:
  static bool& notAnswered();
};

}  // namespace platform
