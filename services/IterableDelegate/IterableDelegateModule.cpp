/*
 * Registers the "IterableDelegate" module with its event name, two lifecycle hooks and three
 * synchronous functions that forward to the shared payload store. A process-wide slot holds the
 * live instance weakly, guarded by its own mutex. onCreate fills the slot and onDestroy empties it
 * only while it still names this instance. activeModule reads the slot under the same mutex.
 */
#include "services/IterableDelegate/IterableDelegateModule.h"

#include "platform/locking/Mutex.h"
#include "services/IterableDelegate/NotificationResponsePayloadStore.h"

namespace tessaly {
namespace {

using platform::Json;
using platform::ValueType;

// Separate from the crash logger's reference of the same role.
struct ActiveModule {
  platform::Mutex mutex;
  std::weak_ptr<IterableDelegateModule> module GUARDED_BY(mutex);
};

ActiveModule& active() {
  // Allocated once and never deleted, so the mutex stays valid for hooks or activeModule calls
  // that run during process exit.
  static auto* holder = new ActiveModule;
  return *holder;
}

}  // namespace

std::shared_ptr<IterableDelegateModule> IterableDelegateModule::activeModule() {
  platform::MutexLock lock(active().mutex);
  // Returns null when no instance was ever set, or once the last owner has released it.
  return active().module.lock();
}

platform::ModuleDefinition IterableDelegateModule::definition() {
  platform::ModuleDefinition d("IterableDelegate");
  d.events({kRemoteNotificationEvent});
  // The hooks may outlive the instance; they hold it weakly.
  const std::weak_ptr<platform::Module> weak = weak_from_this();
  d.onCreate([weak] {
    // The cast is needed because weak_from_this yields a platform::Module pointer; a hook that
    // fires after the instance is gone does nothing.
    auto self = std::static_pointer_cast<IterableDelegateModule>(weak.lock());
    if (!self) return;
    platform::MutexLock lock(active().mutex);
    active().module = self;
  });
  d.onDestroy([weak] {
    auto self = weak.lock();
    platform::MutexLock lock(active().mutex);
    // A newer instance may already have taken the place.
    if (self && active().module.lock() == self) active().module.reset();
  });
  d.function("getLastNotificationResponsePayload", {}, [](const platform::Arguments&) -> platform::Value {
    auto payload = NotificationResponsePayloadStore::shared().storedPayload();
    // JSON null covers both nothing stored and stored text that does not read back as an object.
    return payload ? *payload : Json(nullptr);
  });
  d.function("clearLastNotificationResponsePayload", {}, [](const platform::Arguments&) -> platform::Value {
    NotificationResponsePayloadStore::shared().clearPayload();
    return nullptr;
  });
  d.function("acknowledgeLastNotificationResponsePayload", {platform::required(ValueType::Object)},
             [](const platform::Arguments& args) -> platform::Value {
               // The required(Object) argument spec means args.at(0) is an object here; the
               // store's boolean result becomes the function's value.
               return NotificationResponsePayloadStore::shared().acknowledgePayload(args.at(0));
             });
  return d;
}

}  // namespace tessaly
