#include "platform/modulehost/ExpoReactNativeFactory.h"

#include "platform/modulehost/ModuleHost.h"
#include "platform/modulehost/ModulesProvider.h"
#include "platform/modulehost/NativeModulePackages.h"

namespace platform {

void ExpoReactNativeFactory::hostDidStart(ReactHost& reactHost) {
  auto moduleHost = ModuleHost::make();
  if (auto provider = makeModulesProvider()) moduleHost->registerModules(provider->getModuleClasses());
  moduleHost->registerModules(NativeModulePackages::all());
  ModuleHost::setCurrent(moduleHost);
  // The React host owns its module host: when it goes, its modules go.
  reactHost.onInvalidate([moduleHost] {
    if (ModuleHost::current() == moduleHost) ModuleHost::setCurrent(nullptr);
    moduleHost->destroy();
  });
}

}  // namespace platform
