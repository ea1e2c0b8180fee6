#pragma once
// The process-wide store of the host's message listeners and of the
// JavaScript module that observes "onMessage". The host's threads add and
// remove listeners and send messages; the module host's queues deliver
// JavaScript's messages and run the observing hooks. One lock guards the
// listener table and the module; nothing is ever called while it is held:
// deliveries call a snapshot of the listeners taken at their start, and a
// host message goes to the module read under the lock. Each listener lives in
// a ListenerSlot: once removeListener returns, the listener does not run
// again, also not for a delivery already under way (removal waits for a call
// of it in flight on another thread; a listener may remove itself).
#include <map>
#include <memory>
#include <string>

#include "brownfield/BrownfieldMessage.h"
#include "platform/foundation/ListenerSlot.h"
#include "platform/locking/Mutex.h"

namespace tessaly {

class ExpoBrownfieldModule;

class BrownfieldMessagingInternal {
public:
  // Made on first use, once even under concurrent first use; never destroyed.
  static BrownfieldMessagingInternal& shared();

  // A new listener id (a random UUID, upper case).
  std::string addListener(BrownfieldMessageListener listener) EXCLUDES(mutex_);
  // An unknown id is ignored.
  void removeListener(const std::string& id) EXCLUDES(mutex_);
  // Host to JavaScript: one "onMessage" event, or nothing when JavaScript
  // does not observe the module (the message is dropped, never queued).
  void sendMessage(const BrownfieldMessage& message) EXCLUDES(mutex_);
  // JavaScript to host: every listener registered when the delivery began,
  // on the calling thread.
  void deliverMessage(const BrownfieldMessage& message) EXCLUDES(mutex_);

  std::shared_ptr<ExpoBrownfieldModule> expoModule() const EXCLUDES(mutex_);
  void setExpoModule(std::shared_ptr<ExpoBrownfieldModule> module) EXCLUDES(mutex_);
  // Clears it only while it is `module`: another instance may have taken the place.
  void clearExpoModule(const ExpoBrownfieldModule* module) EXCLUDES(mutex_);

private:
  BrownfieldMessagingInternal() = default;

  mutable platform::Mutex mutex_;
  using Slot = platform::ListenerSlot<const BrownfieldMessage&>;
  std::map<std::string, std::shared_ptr<Slot>> listeners_ GUARDED_BY(mutex_);
  std::shared_ptr<ExpoBrownfieldModule> expoModule_ GUARDED_BY(mutex_);
};

}  // namespace tessaly
