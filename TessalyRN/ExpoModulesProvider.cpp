// The framework's module provider, found by the module host under the runtime
// name "ExpoModulesProvider". It lists the framework's own modules and the
// ordered application-delegate subscriber chain.
#include "ActivityController/ActivityControllerAppDelegateSubscriber.h"
#include "ActivityController/ActivityControllerModule.h"
#include "platform/modulehost/ModulesProvider.h"
#include "platform/runtime/ClassRegistry.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"

namespace tessaly {
namespace {

class ExpoModulesProvider final : public platform::ModulesProvider {
public:
  std::vector<platform::ModuleClass> getModuleClasses() override {
    return {
        // Framework modules, one line each: {"<ClassName>", [] { return std::make_shared<...>(); }},
        {"ActivityControllerModule", [] { return std::make_shared<ActivityControllerModule>(); }},
        {"NativeCrashLoggerModule", [] { return std::make_shared<NativeCrashLoggerModule>(); }},
    };
  }

  // In chain order; the live-activity controller's subscriber comes second.
  std::vector<platform::SubscriberClass> getAppDelegateSubscribers() override {
    return {
        {"ActivityControllerAppDelegateSubscriber",
         [] { return std::make_shared<ActivityControllerAppDelegateSubscriber>(); }},
    };
  }
};

const platform::ClassRegistration registration(platform::kModulesProviderClassName,
                                               [] { return std::make_shared<ExpoModulesProvider>(); });

}  // namespace
}  // namespace tessaly
