#pragma once
// The JavaScript modules that React Native's own packages bring (outside the
// module provider, such as the boot-splash component's). Every module host
// that the factory starts takes them in after the provider's, in the order
// they were added. Hosts add them before React Native starts. Safe from any
// thread.
#include <vector>

#include "platform/modulehost/Module.h"

namespace platform {

class NativeModulePackages {
public:
  // A second module of the same class name replaces the first.
  static void add(ModuleClass moduleClass);
  static std::vector<ModuleClass> all();
};

}  // namespace platform
