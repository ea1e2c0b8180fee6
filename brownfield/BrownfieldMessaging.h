#pragma once
// The host's side of brownfield messaging: listeners for JavaScript's
// messages and messages to JavaScript. Callable from any thread; see
// BrownfieldMessagingInternal for what runs where.
#include <string>

#include "brownfield/BrownfieldMessage.h"

namespace tessaly {

struct BrownfieldMessaging {
  static std::string addListener(BrownfieldMessageListener listener);
  static void removeListener(const std::string& id);
  static void sendMessage(const BrownfieldMessage& message);
};

}  // namespace tessaly
