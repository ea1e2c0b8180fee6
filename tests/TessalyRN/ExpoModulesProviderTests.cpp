// The framework's module provider, found as the module host finds it: by the
// plain runtime name.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/modulehost/ModuleHost.h"
#include "platform/modulehost/ModulesProvider.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/testing/TestEnvironment.h"

namespace tessaly {
namespace {

// Returns null if no class is registered under the plain name, or if its instance is not a
// ModulesProvider.
std::shared_ptr<platform::ModulesProvider> makeProvider() {
  auto cls = platform::ClassRegistry::lookup("ExpoModulesProvider");
  if (!cls) return nullptr;
  return std::dynamic_pointer_cast<platform::ModulesProvider>(cls->makeInstance());
}

using Row = std::pair<std::string, std::string>;

// The module table, in its order: the module class and the JavaScript name
// that the module declares.
const std::vector<Row> kModuleTable = {
    {"ExpoWidgetStorageModule", "ExpoWidgetStorage"},
    {"DomWebViewModule", "ExpoDomWebViewModule"},
    {"ActivityControllerModule", "ActivityController"},
    {"ExpoFetchModule", "ExpoFetchModule"},
    {"ApplicationModule", "ExpoApplication"},
    {"AssetModule", "ExpoAsset"},
    {"AudioModule", "ExpoAudio"},
    {"BlurViewModule", "ExpoBlurView"},
    {"ClipboardModule", "ExpoClipboard"},
    {"ConstantsModule", "ExponentConstants"},
    {"CryptoModule", "ExpoCrypto"},
    {"AesCryptoModule", "ExpoCryptoAES"},
    {"FileSystemModule", "FileSystem"},
    {"FileSystemLegacyModule", "ExponentFileSystem"},
    {"FontLoaderModule", "ExpoFontLoader"},
    {"FontUtilsModule", "ExpoFontUtils"},
    {"HapticsModule", "ExpoHaptics"},
    {"ImageModule", "ExpoImage"},
    {"ImagePickerModule", "ExponentImagePicker"},
    {"KeepAwakeModule", "ExpoKeepAwake"},
    {"ExpoLinkingModule", "ExpoLinking"},
    {"MediaLibraryModule", "ExpoMediaLibrary"},
    {"MediaLibraryNextModule", "ExpoMediaLibraryNext"},
    {"BackgroundModule", "ExpoBackgroundNotificationTasksModule"},
    {"BadgeModule", "ExpoBadgeModule"},
    {"CategoriesModule", "ExpoNotificationCategoriesModule"},
    {"EmitterModule", "ExpoNotificationsEmitter"},
    {"HandlerModule", "ExpoNotificationsHandlerModule"},
    {"PermissionsModule", "ExpoNotificationPermissionsModule"},
    {"PresentationModule", "ExpoNotificationPresenter"},
    {"PushTokenModule", "ExpoPushTokenManager"},
    {"SchedulerModule", "ExpoNotificationScheduler"},
    {"ServerRegistrationModule", "NotificationsServerRegistrationModule"},
    {"QuickActionsModule", "ExpoQuickActions"},
    {"AppIconModule", "ExpoAppIcon"},
    {"SecureStoreModule", "ExpoSecureStore"},
    {"StoreReviewModule", "ExpoStoreReview"},
    {"SystemUIModule", "ExpoSystemUI"},
    {"TaskManagerModule", "ExpoTaskManager"},
    {"VideoModule", "ExpoVideo"},
    {"IterableDelegateModule", "IterableDelegate"},
    {"NativeCrashLoggerModule", "NativeCrashLogger"},
    {"NativeOrientationModule", "NativeOrientation"},
};

// The chain, in its order: the subscriber class and the type of the instance
// that it makes.
const std::vector<Row> kSubscriberTable = {
    {"GoogleSignInAppDelegateSubscriber", "<platform::(anonymous namespace)::PlatformSubscriberStandIn>"},
    {"ActivityControllerAppDelegateSubscriber", "<tessaly::ActivityControllerAppDelegateSubscriber>"},
    {"FileSystemBackgroundSessionHandler", "<platform::(anonymous namespace)::PlatformSubscriberStandIn>"},
    {"LinkingAppDelegateSubscriber", "<platform::LinkingAppDelegateSubscriber>"},
    {"NotificationsAppDelegateSubscriber", "<platform::NotificationsAppDelegateSubscriber>"},
    {"QuickActionsAppDelegate", "<platform::QuickActionsAppDelegate>"},
    {"TaskManagerAppDelegateSubscriber", "<platform::(anonymous namespace)::PlatformSubscriberStandIn>"},
    {"IterableDelegate", "<tessaly::IterableDelegate>"},
    {"NativeOrientationDelegate", "<tessaly::NativeOrientationDelegate>"},
};

// Each module is instantiated to read the name that its definition declares, paired with its class
// name in list order.
std::vector<Row> moduleTable(const std::vector<platform::ModuleClass>& classes) {
  std::vector<Row> rows;
  for (const auto& m : classes) rows.emplace_back(m.className, m.make()->definition().name());
  return rows;
}

// Each subscriber is made to read its description; a factory that makes nothing shows as "none".
std::vector<Row> subscriberTable(platform::ModulesProvider& provider) {
  std::vector<Row> rows;
  for (const auto& s : provider.getAppDelegateSubscribers()) {
    auto made = s.make();
    rows.emplace_back(s.className, made ? made->description() : "none");
  }
  return rows;
}

// Two providers are made and the first is queried twice, so both repeated calls and separate
// instances must give equal lists.
TEST(ExpoModulesProvider, isFoundByItsPlainNameAndGivesTheSameListsEveryTime) {
  platform::testing::TestEnvironment env;
  auto first = makeProvider();
  auto second = makeProvider();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  for (auto* provider : {first.get(), first.get(), second.get()}) {
    EXPECT_EQ(moduleTable(provider->getModuleClasses()), kModuleTable);
    EXPECT_EQ(subscriberTable(*provider), kSubscriberTable);
  }
  EXPECT_TRUE(first->getReactDelegateHandlers().empty());
  // The provider's entitlements are checked to have no app groups.
  EXPECT_FALSE(first->getAppCodeSignEntitlements().appGroups);
}

TEST(ExpoModulesProvider, modulesKeepTheirOwnNamesInTableOrder) {
  platform::testing::TestEnvironment env;
  auto provider = makeProvider();
  ASSERT_TRUE(provider);
  const auto classes = provider->getModuleClasses();
  ASSERT_EQ(classes.size(), 43u);

  // Every module publishes a name of its own: none is given one by the list.
  std::vector<std::string> javaScriptNames;
  for (const auto& cls : classes) javaScriptNames.push_back(cls.make()->definition().name());
  // Forty-three names that form a set of forty-three are all distinct, so no two modules share a
  // JavaScript name.
  EXPECT_EQ(std::set<std::string>(javaScriptNames.begin(), javaScriptNames.end()).size(), 43u);
  EXPECT_EQ(moduleTable(classes), kModuleTable);
  // These two names must not appear among the published module names.
  for (const char* absent : {"ExpoBrownfieldModule", "ExpoBrownfieldStateModule"}) {
    EXPECT_EQ(std::count(javaScriptNames.begin(), javaScriptNames.end(), absent), 0) << absent;
  }

  // The module host takes every one of them in under that name.
  auto host = platform::ModuleHost::make();
  host->registerModules(classes);
  auto hosted = host->moduleNames();
  // Both lists are sorted, so only the set of names is compared and not the host's order.
  std::sort(hosted.begin(), hosted.end());
  std::sort(javaScriptNames.begin(), javaScriptNames.end());
  EXPECT_EQ(hosted, javaScriptNames);
  // The host is destroyed at the end of the test.
  host->destroy();
}

TEST(ExpoModulesProvider, subscribersFormTheChainInTableOrder) {
  platform::testing::TestEnvironment env;
  auto provider = makeProvider();
  ASSERT_TRUE(provider);
  // The chain is compared row by row, so both the subscriber order and each made type matter.
  EXPECT_EQ(subscriberTable(*provider), kSubscriberTable);
}

}  // namespace
}  // namespace tessaly
