/*
 * Gives the base its "does not answer" behaviour: each default callback sets a flag that
 * answered() clears before a call and reads after it.
 */
#include "platform/modulehost/AppDelegateSubscriber.h"

namespace platform {

bool& AppDelegateSubscriber::notAnswered() {
  // Thread-local, so callbacks running on another thread cannot disturb answered().
  thread_local bool flag = false;
  return flag;
}

void AppDelegateSubscriber::appDelegateWillBeginInitialization() { notAnswered() = true; }
// Every callback of the base: "does not answer", with a zero value.
#define PLATFORM_DEFINE_SUBSCRIBER_CALLBACK(Kind, Result, name, Parameters, Arguments) \
  Result AppDelegateSubscriber::name Parameters {                                     \
    notAnswered() = true;                                                             \
    return Result();                                                                  \
  }
PLATFORM_APPLICATION_DELEGATE_CALLBACKS(PLATFORM_DEFINE_SUBSCRIBER_CALLBACK)
#undef PLATFORM_DEFINE_SUBSCRIBER_CALLBACK

}  // namespace platform
