/*
 * Finds the generated module provider by its runtime class name. Candidate names are built from
 * the main bundle, then the bare name, then each framework bundle. The first registered class
 * whose instance is a ModulesProvider is returned.
 */
#include "platform/modulehost/ModulesProvider.h"

#include "platform/foundation/Bundle.h"
#include "platform/runtime/ClassRegistry.h"

namespace platform {
namespace {

std::string qualified(const std::optional<std::string>& bundleName) {
  // Dereferences without checking. Both callers pass only a bundle name they found present and
  // non-empty.
  return *bundleName + "." + kModulesProviderClassName;
}

}  // namespace

std::vector<std::string> modulesProviderClassNames() {
  std::vector<std::string> names;
  // The main bundle's qualified name is tried before the bare one. For example, bundle "App"
  // yields "App.ExpoModulesProvider" first.
  if (auto name = Bundle::main().bundleName(); name && !name->empty()) names.push_back(qualified(name));
  names.push_back(kModulesProviderClassName);
  for (const Bundle* framework : Bundle::allFrameworks()) {
    if (auto name = framework->bundleName(); name && !name->empty()) names.push_back(qualified(name));
  }
  return names;
}

std::shared_ptr<ModulesProvider> makeModulesProvider() {
  for (const auto& name : modulesProviderClassNames()) {
    auto cls = ClassRegistry::lookup(name);
    if (!cls) continue;
    // The registry keeps no class hierarchy: an instance tells whether the
    // class derives from the provider base.
    if (auto provider = std::dynamic_pointer_cast<ModulesProvider>(cls->makeInstance())) return provider;
  }
  // Reached when no candidate class is registered, or when none makes a ModulesProvider.
  return nullptr;
}

}  // namespace platform
