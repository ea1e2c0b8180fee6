/*
 * Each static host call is forwarded to the single process-wide BrownfieldMessagingInternal, so
 * every caller shares one listener table and one JavaScript module slot, whatever thread it calls
 * from.
 */
#include "brownfield/BrownfieldMessaging.h"

#include "brownfield/BrownfieldMessagingInternal.h"

namespace tessaly {

std::string BrownfieldMessaging::addListener(BrownfieldMessageListener listener) {
  return BrownfieldMessagingInternal::shared().addListener(std::move(listener));
}

void BrownfieldMessaging::removeListener(const std::string& id) { BrownfieldMessagingInternal::shared().removeListener(id); }

void BrownfieldMessaging::sendMessage(const BrownfieldMessage& message) {
  BrownfieldMessagingInternal::shared().sendMessage(message);
}

}  // namespace tessaly
