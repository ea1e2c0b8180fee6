/*
 * Listeners are filed in a listener table under fresh UUID strings, JavaScript's messages fan out
 * through that table, and host messages go to whichever module the slot holds at the moment of the
 * call.
 */
#include "brownfield/BrownfieldMessagingInternal.h"

#include "brownfield/ExpoBrownfieldModule.h"
#include "platform/foundation/UUID.h"

namespace tessaly {

BrownfieldMessagingInternal& BrownfieldMessagingInternal::shared() {
  static auto* instance = new BrownfieldMessagingInternal;
  return *instance;
}

std::string BrownfieldMessagingInternal::addListener(BrownfieldMessageListener listener) {
  std::string id = platform::makeUUIDString();
  listeners_.add(id, std::move(listener));
  return id;
}

void BrownfieldMessagingInternal::removeListener(const std::string& id) { listeners_.removeKey(id); }

void BrownfieldMessagingInternal::sendMessage(const BrownfieldMessage& message) {
  // The slot hands back a strong reference, so the module outlives this event call even if its
  // stop hook clears the slot meanwhile.
  if (auto module = expoModule()) module->sendMessage(message);
}

void BrownfieldMessagingInternal::deliverMessage(const BrownfieldMessage& message) { listeners_.notifyAll(message); }

std::shared_ptr<ExpoBrownfieldModule> BrownfieldMessagingInternal::expoModule() const { return expoModule_.get(); }

void BrownfieldMessagingInternal::setExpoModule(std::shared_ptr<ExpoBrownfieldModule> module) {
  expoModule_.set(std::move(module));
}

void BrownfieldMessagingInternal::clearExpoModule(const ExpoBrownfieldModule* module) { expoModule_.clear(module); }

}  // namespace tessaly
