#include "platform/modulehost/ModulesProvider.h"

#include "platform/runtime/ClassRegistry.h"

namespace platform {

std::shared_ptr<ModulesProvider> makeModulesProvider() {
  auto cls = ClassRegistry::lookup(kModulesProviderClassName);
  if (!cls) return nullptr;
  return std::dynamic_pointer_cast<ModulesProvider>(cls->makeInstance());
}

}  // namespace platform
