/*
 * Maps each PlatformModule and PlatformSubscriber to a class record: a runtime class name plus a
 * factory. Modules come from the kModules table, indexed directly by the enumerator's value. Each
 * module factory makes a module whose definition carries only the row's JavaScript name.
 * Subscribers come from a switch: three cases build the linking, notifications and quick-actions
 * subscribers, and the rest build an empty subscriber that answers no callback. A table out of
 * step with the enumeration, or an unknown subscriber value, ends in fatalError.
 */
#include "platform/vendors/PlatformModules.h"

#include <iterator>

#include "platform/dispatch/Fatal.h"
#include "platform/vendors/LinkingAppDelegateSubscriber.h"
#include "platform/vendors/NotificationsAppDelegateSubscriber.h"
#include "platform/vendors/QuickActionsAppDelegate.h"

namespace platform {
namespace {

// One table row: the enumerator it belongs to, the runtime class name handed to ModuleClass, and
// the name published to JavaScript. Both strings are literals with static storage, so the pointers
// outlive every factory.
struct ModuleEntry {
  PlatformModule module;
  const char* className;
  const char* javaScriptName;
};

// In the order of the enumeration.
constexpr ModuleEntry kModules[] = {
    {PlatformModule::WidgetSharedStorage, "ExpoWidgetStorageModule", "ExpoWidgetStorage"},
    {PlatformModule::DomWebView, "DomWebViewModule", "ExpoDomWebViewModule"},
    {PlatformModule::Fetch, "ExpoFetchModule", "ExpoFetchModule"},
    {PlatformModule::ApplicationInfo, "ApplicationModule", "ExpoApplication"},
    {PlatformModule::Asset, "AssetModule", "ExpoAsset"},
    {PlatformModule::Audio, "AudioModule", "ExpoAudio"},
    {PlatformModule::BlurView, "BlurViewModule", "ExpoBlurView"},
    {PlatformModule::Clipboard, "ClipboardModule", "ExpoClipboard"},
    {PlatformModule::Constants, "ConstantsModule", "ExponentConstants"},
    {PlatformModule::Crypto, "CryptoModule", "ExpoCrypto"},
    {PlatformModule::AesCrypto, "AesCryptoModule", "ExpoCryptoAES"},
    {PlatformModule::FileSystem, "FileSystemModule", "FileSystem"},
    {PlatformModule::LegacyFileSystem, "FileSystemLegacyModule", "ExponentFileSystem"},
    {PlatformModule::FontLoader, "FontLoaderModule", "ExpoFontLoader"},
    {PlatformModule::FontUtilities, "FontUtilsModule", "ExpoFontUtils"},
    {PlatformModule::Haptics, "HapticsModule", "ExpoHaptics"},
    {PlatformModule::ImageView, "ImageModule", "ExpoImage"},
    {PlatformModule::ImagePicker, "ImagePickerModule", "ExponentImagePicker"},
    {PlatformModule::KeepAwake, "KeepAwakeModule", "ExpoKeepAwake"},
    {PlatformModule::Linking, "ExpoLinkingModule", "ExpoLinking"},
    {PlatformModule::MediaLibrary, "MediaLibraryModule", "ExpoMediaLibrary"},
    {PlatformModule::MediaLibraryNext, "MediaLibraryNextModule", "ExpoMediaLibraryNext"},
    {PlatformModule::NotificationsBackground, "BackgroundModule", "ExpoBackgroundNotificationTasksModule"},
    {PlatformModule::NotificationsBadge, "BadgeModule", "ExpoBadgeModule"},
    {PlatformModule::NotificationsCategories, "CategoriesModule", "ExpoNotificationCategoriesModule"},
    {PlatformModule::NotificationsEmitter, "EmitterModule", "ExpoNotificationsEmitter"},
    {PlatformModule::NotificationsHandler, "HandlerModule", "ExpoNotificationsHandlerModule"},
    {PlatformModule::NotificationsPermissions, "PermissionsModule", "ExpoNotificationPermissionsModule"},
    {PlatformModule::NotificationsPresentation, "PresentationModule", "ExpoNotificationPresenter"},
    {PlatformModule::NotificationsPushToken, "PushTokenModule", "ExpoPushTokenManager"},
    {PlatformModule::NotificationsScheduler, "SchedulerModule", "ExpoNotificationScheduler"},
    {PlatformModule::NotificationsServerRegistration, "ServerRegistrationModule",
     "NotificationsServerRegistrationModule"},
    {PlatformModule::QuickActions, "QuickActionsModule", "ExpoQuickActions"},
    {PlatformModule::AppIcon, "AppIconModule", "ExpoAppIcon"},
    {PlatformModule::SecureStore, "SecureStoreModule", "ExpoSecureStore"},
    {PlatformModule::StoreReview, "StoreReviewModule", "ExpoStoreReview"},
    {PlatformModule::SystemUI, "SystemUIModule", "ExpoSystemUI"},
    {PlatformModule::TaskManager, "TaskManagerModule", "ExpoTaskManager"},
    {PlatformModule::Video, "VideoModule", "ExpoVideo"},
};

// Uses the enumerator's integer value as the index, so rows must follow the enumeration's exact
// order with none skipped. For example, Fetch is value 2 and must sit at kModules[2]. The module
// check catches a row added or removed in only one of the two places, and the bounds check catches
// a value past the last row (Video, value 38).
const ModuleEntry& entryOf(PlatformModule module) {
  const auto index = static_cast<std::size_t>(module);
  if (index >= std::size(kModules) || kModules[index].module != module) {
    fatalError("platform module table out of order");
  }
  return kModules[index];
}

// A published module: its JavaScript name and nothing more.
class PlatformModuleStandIn final : public Module {
public:
  // Stores the pointer itself, which points into the table's string literals.
  explicit PlatformModuleStandIn(const char* name) : name_(name) {}
  // Builds a new definition on each call, declaring only the stored name.
  ModuleDefinition definition() override { return ModuleDefinition(name_); }

private:
  const char* const name_;
};

// A published subscriber that answers no callback.
class PlatformSubscriberStandIn final : public AppDelegateSubscriber {};

}  // namespace

// Only the name pointer is captured, so each call of the factory makes a new module with that
// JavaScript name. A misordered table fails here, before any factory exists.
ModuleClass platformModuleClass(PlatformModule module) {
  const ModuleEntry& entry = entryOf(module);
  const char* name = entry.javaScriptName;
  return {entry.className, [name] { return std::make_shared<PlatformModuleStandIn>(name); }};
}

const char* platformModuleName(PlatformModule module) { return entryOf(module).javaScriptName; }

// GoogleSignIn, FileSystemBackgroundSession and TaskManager all build the empty subscriber and
// differ only in the class name they are listed under.
SubscriberClass platformSubscriberClass(PlatformSubscriber subscriber) {
  switch (subscriber) {
    case PlatformSubscriber::GoogleSignIn:
      return {"GoogleSignInAppDelegateSubscriber", [] { return std::make_shared<PlatformSubscriberStandIn>(); }};
    case PlatformSubscriber::FileSystemBackgroundSession:
      return {"FileSystemBackgroundSessionHandler", [] { return std::make_shared<PlatformSubscriberStandIn>(); }};
    case PlatformSubscriber::Linking:
      return {"LinkingAppDelegateSubscriber", [] { return std::make_shared<LinkingAppDelegateSubscriber>(); }};
    case PlatformSubscriber::Notifications:
      return {"NotificationsAppDelegateSubscriber",
              [] { return std::make_shared<NotificationsAppDelegateSubscriber>(); }};
    case PlatformSubscriber::QuickActions:
      return {"QuickActionsAppDelegate", [] { return std::make_shared<QuickActionsAppDelegate>(); }};
    case PlatformSubscriber::TaskManager:
      return {"TaskManagerAppDelegateSubscriber", [] { return std::make_shared<PlatformSubscriberStandIn>(); }};
  }
  // Reached only when the value matches no case, such as an integer cast to the enumeration.
  fatalError("unknown platform subscriber");
}

}  // namespace platform
