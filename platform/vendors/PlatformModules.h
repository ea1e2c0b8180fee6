#pragma once
// The module host's published platform modules and application-delegate
// subscribers that the generated provider lists, as stand-ins. Each module
// is a module class (its runtime class name) that declares its JavaScript
// name and nothing more; the plain subscribers answer no callback. The
// linking and notifications subscribers and the quick-actions delegate do
// what the system relies on (see their own headers). One table in
// PlatformModules.cpp declares them all. Safe from any thread.
#include "platform/modulehost/Module.h"
#include "platform/modulehost/ModulesProvider.h"

namespace platform {

enum class PlatformModule {
  WidgetSharedStorage,
  DomWebView,
  Fetch,
  ApplicationInfo,
  Asset,
  Audio,
  BlurView,
  Clipboard,
  Constants,
  Crypto,
  AesCrypto,
  FileSystem,
  LegacyFileSystem,
  FontLoader,
  FontUtilities,
  Haptics,
  ImageView,
  ImagePicker,
  KeepAwake,
  Linking,
  MediaLibrary,
  MediaLibraryNext,
  NotificationsBackground,
  NotificationsBadge,
  NotificationsCategories,
  NotificationsEmitter,
  NotificationsHandler,
  NotificationsPermissions,
  NotificationsPresentation,
  NotificationsPushToken,
  NotificationsScheduler,
  NotificationsServerRegistration,
  QuickActions,
  AppIcon,
  SecureStore,
  StoreReview,
  SystemUI,
  TaskManager,
  Video,
};

enum class PlatformSubscriber {
  GoogleSignIn,
  FileSystemBackgroundSession,
  Linking,
  Notifications,
  QuickActions,
  TaskManager,
};

ModuleClass platformModuleClass(PlatformModule module);
// The JavaScript name the module publishes.
const char* platformModuleName(PlatformModule module);
SubscriberClass platformSubscriberClass(PlatformSubscriber subscriber);

}  // namespace platform
