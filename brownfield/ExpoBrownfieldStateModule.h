#pragma once
// The JavaScript module "ExpoBrownfieldStateModule": "getSharedState" (the
// key's registered object), "deleteSharedState" (the removed object's last
// value, or null), the event "onKeyRecreated" ({"key": key}, when a deleted
// key is set again), and the shared-object class "SharedState" with its
// constructor (an unregistered object for a key), "get", "set" and its own
// event "change". From its create hook to its destroy hook the module is the
// one that BrownfieldStateInternal sends re-creation notices through. Not
// listed by the framework's module provider: a host registers it.
#include <string>

#include "platform/modulehost/Module.h"

namespace tessaly {

class ExpoBrownfieldStateModule : public platform::Module {
public:
  platform::ModuleDefinition definition() override;
  virtual void notifyKeyRecreated(const std::string& key);
};

}  // namespace tessaly
