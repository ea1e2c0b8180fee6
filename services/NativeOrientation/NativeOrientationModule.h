#pragma once
// The JavaScript module "NativeOrientation": "lockAsync" locks the interface
// to an orientation, "unlockAsync" unlocks it. Both run on the main queue
// and resolve once the lock is changed and the rotation requested, without
// waiting for the system's answer.
#include "platform/modulehost/Module.h"

namespace tessaly {

class NativeOrientationModule final : public platform::Module {
public:
  platform::ModuleDefinition definition() override;
};

}  // namespace tessaly
