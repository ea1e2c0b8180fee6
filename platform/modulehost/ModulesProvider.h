#pragma once
// The generated module provider: the module classes to register with the
// host and the ordered application-delegate subscriber chain. The host finds
// it by the runtime class name "ExpoModulesProvider".
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/modulehost/AppCodeSignEntitlements.h"
#include "platform/modulehost/AppDelegateSubscriber.h"
#include "platform/modulehost/Module.h"
#include "platform/modulehost/ReactDelegateHandler.h"
#include "platform/runtime/RuntimeObject.h"

namespace platform {

inline constexpr const char* kModulesProviderClassName = "ExpoModulesProvider";

struct SubscriberClass {
  std::string className;
  std::function<std::shared_ptr<AppDelegateSubscriber>()> make;
};

class ModulesProvider : public RuntimeObject {
public:
  virtual std::vector<ModuleClass> getModuleClasses() = 0;
  virtual std::vector<SubscriberClass> getAppDelegateSubscribers() = 0;
  // A provider that does not answer these contributes no handler and no
  // entitlements.
  virtual std::vector<ReactDelegateHandlerClass> getReactDelegateHandlers() { return {}; }
  virtual AppCodeSignEntitlements getAppCodeSignEntitlements() { return {}; }
};

// The runtime class names looked up, in order (names without a bundle name
// are left out).
std::vector<std::string> modulesProviderClassNames();
// Makes an instance of the first provider class found; none when there is
// none.
std::shared_ptr<ModulesProvider> makeModulesProvider();

}  // namespace platform
