#include "brownfield/SharedState.h"

#include "brownfield/BrownfieldStateInternal.h"
#include "platform/runtime/UnimplementedInitializer.h"

namespace tessaly {

SharedState::SharedState() { platform::unimplementedInitializer("init()", kSharedStateRuntimeName); }

SharedValue SharedState::get() const {
  platform::MutexLock lock(lock_);
  return value_;
}

void SharedState::set(SharedValue value) {
  {
    platform::MutexLock lock(lock_);
    value_ = value;
  }
  // Released before the store's lock is taken (inside the calls below), so
  // no path takes the two locks in the other order.
  emit("change", platform::Json::array({{{"value", javaScriptValue(value)}}}));
  auto& store = BrownfieldStateInternal::shared();
  store.notifySubscribers(key_, value);
  store.maybeNotifyKeyRecreated(key_);
}

}  // namespace tessaly
