// The framework's module provider, found by the module host under the runtime
// name "ExpoModulesProvider". It lists the JavaScript modules that reach the
// JavaScript layer and the application-delegate subscribers in chain order;
// every answer is built anew on each call from fixed tables, so any number
// of instances, on any thread, give the same lists.
#include "ActivityController/ActivityControllerAppDelegateSubscriber.h"
#include "ActivityController/ActivityControllerModule.h"
#include "platform/modulehost/ModulesProvider.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/vendors/PlatformModules.h"
#include "services/IterableDelegate/IterableDelegate.h"
#include "services/IterableDelegate/IterableDelegateModule.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"
#include "services/NativeOrientation/NativeOrientationDelegate.h"
#include "services/NativeOrientation/NativeOrientationModule.h"

namespace tessaly {
namespace {

using platform::PlatformModule;
using platform::PlatformSubscriber;

template <class M>
platform::ModuleClass own(const char* className) {
  return {className, [] { return std::make_shared<M>(); }};
}

template <class S>
platform::SubscriberClass ownSubscriber(const char* className) {
  return {className, [] { return std::make_shared<S>(); }};
}

platform::ModuleClass of(PlatformModule module) { return platform::platformModuleClass(module); }

class ExpoModulesProvider final : public platform::ModulesProvider {
public:
  // No entry carries a name: each module keeps the name its definition
  // declares.
  std::vector<platform::ModuleClass> getModuleClasses() override {
    return {
        of(PlatformModule::WidgetSharedStorage),
        of(PlatformModule::DomWebView),
        own<ActivityControllerModule>("ActivityControllerModule"),
        of(PlatformModule::Fetch),
        of(PlatformModule::ApplicationInfo),
        of(PlatformModule::Asset),
        of(PlatformModule::Audio),
        of(PlatformModule::BlurView),
        of(PlatformModule::Clipboard),
        of(PlatformModule::Constants),
        of(PlatformModule::Crypto),
        of(PlatformModule::AesCrypto),
        of(PlatformModule::FileSystem),
        of(PlatformModule::LegacyFileSystem),
        of(PlatformModule::FontLoader),
        of(PlatformModule::FontUtilities),
        of(PlatformModule::Haptics),
        of(PlatformModule::ImageView),
        of(PlatformModule::ImagePicker),
        of(PlatformModule::KeepAwake),
        of(PlatformModule::Linking),
        of(PlatformModule::MediaLibrary),
        of(PlatformModule::MediaLibraryNext),
        of(PlatformModule::NotificationsBackground),
        of(PlatformModule::NotificationsBadge),
        of(PlatformModule::NotificationsCategories),
        of(PlatformModule::NotificationsEmitter),
        of(PlatformModule::NotificationsHandler),
        of(PlatformModule::NotificationsPermissions),
        of(PlatformModule::NotificationsPresentation),
        of(PlatformModule::NotificationsPushToken),
        of(PlatformModule::NotificationsScheduler),
        of(PlatformModule::NotificationsServerRegistration),
        of(PlatformModule::QuickActions),
        of(PlatformModule::AppIcon),
        of(PlatformModule::SecureStore),
        of(PlatformModule::StoreReview),
        of(PlatformModule::SystemUI),
        of(PlatformModule::TaskManager),
        of(PlatformModule::Video),
        own<IterableDelegateModule>("IterableDelegateModule"),
        own<NativeCrashLoggerModule>("NativeCrashLoggerModule"),
        own<NativeOrientationModule>("NativeOrientationModule"),
    };
  }

  // The chain order: the notification proxy comes after the notifications
  // subscriber, which installs the manager that the proxy then wraps, and
  // the orientation delegate is last.
  std::vector<platform::SubscriberClass> getAppDelegateSubscribers() override {
    return {
        platform::platformSubscriberClass(PlatformSubscriber::GoogleSignIn),
        ownSubscriber<ActivityControllerAppDelegateSubscriber>("ActivityControllerAppDelegateSubscriber"),
        platform::platformSubscriberClass(PlatformSubscriber::FileSystemBackgroundSession),
        platform::platformSubscriberClass(PlatformSubscriber::Linking),
        platform::platformSubscriberClass(PlatformSubscriber::Notifications),
        platform::platformSubscriberClass(PlatformSubscriber::QuickActions),
        platform::platformSubscriberClass(PlatformSubscriber::TaskManager),
        ownSubscriber<IterableDelegate>("IterableDelegate"),
        ownSubscriber<NativeOrientationDelegate>("NativeOrientationDelegate"),
    };
  }

  std::vector<platform::ReactDelegateHandlerClass> getReactDelegateHandlers() override { return {}; }

  platform::AppCodeSignEntitlements getAppCodeSignEntitlements() override {
    return platform::AppCodeSignEntitlements::fromJSON("{}");
  }
};

const platform::ClassRegistration providerRegistration(platform::kModulesProviderClassName,
                                                       [] { return std::make_shared<ExpoModulesProvider>(); });

}  // namespace
}  // namespace tessaly
