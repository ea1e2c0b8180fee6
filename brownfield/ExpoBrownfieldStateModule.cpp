/*
 * Builds the module's definition and ties the module's lifetime to the store. "getSharedState" and
 * the create and destroy hooks reach the module only through a weak reference. The create and
 * destroy hooks make this instance the store's module and then let it go. "deleteSharedState" and
 * the "SharedState" class work on the store and the objects alone.
 */
#include "brownfield/ExpoBrownfieldStateModule.h"

#include <typeindex>

#include "brownfield/BrownfieldStateInternal.h"
#include "brownfield/SharedState.h"
#include "platform/modulehost/ClassDefinition.h"
#include "platform/modulehost/ModuleHost.h"

namespace tessaly {
namespace {

using platform::Arguments;
using platform::ValueType;

// JavaScript's null (or an absent argument) is none.
SharedValue fromJavaScript(const platform::Value& value) {
  if (value.is_null()) return std::nullopt;
  // Every other value, false and 0 included, is kept as given.
  return value;
}

}  // namespace

platform::ModuleDefinition ExpoBrownfieldStateModule::definition() {
  platform::ModuleDefinition d("ExpoBrownfieldStateModule");
  d.events({"onKeyRecreated"});
  // The closures capture this weak reference, so the definition that holds them does not own the
  // module.
  std::weak_ptr<platform::Module> weak = weak_from_this();
  d.function("getSharedState", {platform::required(ValueType::String)}, [weak](const Arguments& a) {
    auto self = weak.lock();
    auto host = self ? self->host() : nullptr;
    // Without a host the native object has no JavaScript form, so the call throws once the module
    // is gone.
    if (!host) throw platform::ModuleException("ERR_MODULE_NOT_FOUND", "The module has no host");
    return host->javaScriptValue(BrownfieldStateInternal::shared().getOrCreate(a[0].get<std::string>()));
  });
  // This function captures nothing and uses only the store, so it keeps working after the module
  // is gone.
  d.function("deleteSharedState", {platform::required(ValueType::String)}, [](const Arguments& a) {
    return javaScriptValue(BrownfieldStateInternal::shared().deleteKey(a[0].get<std::string>()));
  });
  d.sharedObjectClass("SharedState", std::type_index(typeid(SharedState)))
      .events({"change"})
      .constructor({platform::required(ValueType::String)},
                   [](const Arguments& a) { return std::make_shared<SharedState>(a[0].get<std::string>()); })
      .function<SharedState>("get", {}, [](SharedState& object, const Arguments&) { return javaScriptValue(object.get()); })
      .function<SharedState>("set", {platform::optional(ValueType::Any)}, [](SharedState& object, const Arguments& a) {
        // The argument is optional: a call with none, or with null, sets the value to none.
        object.set(fromJavaScript(a[0]));
        return platform::Value();
      });
  d.onCreate([weak] {
    // The cast holds because the weak reference was taken from this object, which is an
    // ExpoBrownfieldStateModule.
    if (auto self = std::static_pointer_cast<ExpoBrownfieldStateModule>(weak.lock())) {
      BrownfieldStateInternal::shared().setExpoModule(std::move(self));
    }
  });
  d.onDestroy([weak] {
    if (auto self = weak.lock()) {
      BrownfieldStateInternal::shared().clearExpoModule(static_cast<ExpoBrownfieldStateModule*>(self.get()));
    }
  });
  return d;
}

void ExpoBrownfieldStateModule::notifyKeyRecreated(const std::string& key) {
  sendEvent("onKeyRecreated", platform::Json{{"key", key}});
}

}  // namespace tessaly
