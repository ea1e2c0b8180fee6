#pragma once
// One shared-state key's object, which JavaScript holds as an object of the
// class "SharedState". set() stores the value under the object's own lock,
// then, with no lock held, emits the object's "change" event, calls the
// key's host subscribers and sends a pending re-creation notice, in that
// order, on the calling thread. Safe from any thread.
#include <string>

#include "brownfield/SharedValue.h"
#include "platform/locking/Mutex.h"
#include "platform/modulehost/SharedObject.h"

namespace tessaly {

inline constexpr const char* kSharedStateRuntimeName = "TessalyRN.SharedState";

class SharedState : public platform::SharedObject {
public:
  explicit SharedState(std::string key) : key_(std::move(key)) {}
  // The base class's no-argument initialiser is not implemented: fatal.
  SharedState();

  const std::string& key() const { return key_; }
  SharedValue get() const EXCLUDES(lock_);
  void set(SharedValue value) EXCLUDES(lock_);

private:
  // Taken after the store's lock where both are held; never held while
  // calling out.
  mutable platform::Mutex lock_;
  const std::string key_;
  SharedValue value_ GUARDED_BY(lock_);
};

}  // namespace tessaly
