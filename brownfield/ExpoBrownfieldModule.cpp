#include "brownfield/ExpoBrownfieldModule.h"

#include "brownfield/BrownfieldMessagingInternal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace tessaly {
namespace {

using platform::ValueType;

// Posted later, from the main queue, so the handlers of the screens run on
// the main thread.
void postOnMainQueue(std::string name, std::string key, bool value) {
  platform::MainQueue::shared().post([name = std::move(name), key = std::move(key), value] {
    platform::NotificationCenter::defaultCenter().post(name, nullptr, platform::Json{{key, value}});
  });
}

}  // namespace

platform::ModuleDefinition ExpoBrownfieldModule::definition() {
  platform::ModuleDefinition d("ExpoBrownfieldModule");
  d.events({"onMessage"});
  d.function("popToNative", {platform::required(ValueType::Boolean)}, [](const platform::Arguments& a) {
    postOnMainQueue("popToNative", "animated", a[0].get<bool>());
    return platform::Value();
  });
  d.function("setNativeBackEnabled", {platform::required(ValueType::Boolean)}, [](const platform::Arguments& a) {
    postOnMainQueue("setNativeBackEnabled", "enabled", a[0].get<bool>());
    return platform::Value();
  });
  d.function("sendMessage", {platform::required(ValueType::Object)}, [](const platform::Arguments& a) {
    BrownfieldMessagingInternal::shared().deliverMessage(a[0]);
    return platform::Value();
  });
  // The hooks run on the module host's threads; the store holds the module
  // strongly from the start of observing to its stop, unless another module
  // started observing since.
  std::weak_ptr<platform::Module> weak = weak_from_this();
  d.onStartObserving([weak] {
    if (auto self = std::static_pointer_cast<ExpoBrownfieldModule>(weak.lock())) {
      BrownfieldMessagingInternal::shared().setExpoModule(std::move(self));
    }
  });
  d.onStopObserving([weak] {
    if (auto self = weak.lock()) {
      BrownfieldMessagingInternal::shared().clearExpoModule(static_cast<ExpoBrownfieldModule*>(self.get()));
    }
  });
  return d;
}

void ExpoBrownfieldModule::sendMessage(const BrownfieldMessage& message) { sendEvent("onMessage", message); }

}  // namespace tessaly
