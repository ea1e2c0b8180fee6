#pragma once
// The JavaScript module "ExpoBrownfieldModule": the event "onMessage" (one
// host message each) and the functions "popToNative", "setNativeBackEnabled"
// (both post their in-process notification from a block on the main queue,
// after the call has returned) and "sendMessage" (to every native listener,
// on the calling thread). While JavaScript observes its events, the module
// is the one that BrownfieldMessagingInternal sends host messages through.
// Not listed by the framework's module provider: a host registers it.
#include "brownfield/BrownfieldMessage.h"
#include "platform/modulehost/Module.h"

namespace tessaly {

class ExpoBrownfieldModule : public platform::Module {
public:
  platform::ModuleDefinition definition() override;
  // Sends `message` as this instance's "onMessage" event.
  virtual void sendMessage(const BrownfieldMessage& message);
};

}  // namespace tessaly
