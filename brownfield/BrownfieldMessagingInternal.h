#pragma once
// The process-wide store of the host's message listeners and of the
// JavaScript module that observes "onMessage". The host's threads add and
// remove listeners and send messages; the module host's queues deliver
// JavaScript's messages and run the observing hooks. The listener table and
// the module slot each have their own lock, and nothing is called while
// either is held: a delivery calls a snapshot of the listeners taken at its
// start, and a host message goes to the module read from the slot. Once
// removeListener returns, the listener does not run again, also not for a
// delivery already under way (removal waits for a call of it in flight on
// another thread; a listener may remove itself).
#include <memory>
#include <string>

#include "brownfield/BrownfieldMessage.h"
#include "brownfield/BrownfieldModuleSlot.h"
#include "platform/foundation/ListenerTable.h"

namespace tessaly {

class ExpoBrownfieldModule;

class BrownfieldMessagingInternal {
public:
  // Made on first use, once even under concurrent first use; never destroyed.
  static BrownfieldMessagingInternal& shared();

  // A new listener id (a random UUID, upper case).
  std::string addListener(BrownfieldMessageListener listener);
  // An unknown id is ignored.
  void removeListener(const std::string& id);
  // Host to JavaScript: one "onMessage" event, or nothing when JavaScript
  // does not observe the module (the message is dropped, never queued).
  void sendMessage(const BrownfieldMessage& message);
  // JavaScript to host: every listener registered when the delivery began,
  // on the calling thread.
  void deliverMessage(const BrownfieldMessage& message);

  std::shared_ptr<ExpoBrownfieldModule> expoModule() const;
  void setExpoModule(std::shared_ptr<ExpoBrownfieldModule> module);
  // Clears it only while it is `module`: another instance may have taken the place.
  void clearExpoModule(const ExpoBrownfieldModule* module);

private:
  BrownfieldMessagingInternal() = default;

  // Filed under their ids, one listener each.
  platform::ListenerTable<std::string, const BrownfieldMessage&> listeners_;
  BrownfieldModuleSlot<ExpoBrownfieldModule> expoModule_;
};

}  // namespace tessaly
