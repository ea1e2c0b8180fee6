// The framework's module provider, found as the module host finds it: by the
// plain runtime name.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/modulehost/ModuleHost.h"
#include "platform/modulehost/ModulesProvider.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/testing/TestEnvironment.h"

namespace tessaly {
namespace {

std::shared_ptr<platform::ModulesProvider> makeProvider() {
  auto cls = platform::ClassRegistry::lookup("ExpoModulesProvider");
  if (!cls) return nullptr;
  return std::dynamic_pointer_cast<platform::ModulesProvider>(cls->makeInstance());
}

std::vector<std::string> moduleClassNames(platform::ModulesProvider& provider) {
  std::vector<std::string> names;
  for (const auto& m : provider.getModuleClasses()) names.push_back(m.className);
  return names;
}

std::vector<std::string> subscriberClassNames(platform::ModulesProvider& provider) {
  std::vector<std::string> names;
  for (const auto& s : provider.getAppDelegateSubscribers()) names.push_back(s.className);
  return names;
}

TEST(ExpoModulesProvider, isFoundByItsPlainNameAndGivesTheSameListsEveryTime) {
  auto first = makeProvider();
  auto second = makeProvider();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  const auto modules = moduleClassNames(*first);
  const auto subscribers = subscriberClassNames(*first);
  EXPECT_EQ(modules, moduleClassNames(*first));
  EXPECT_EQ(modules, moduleClassNames(*second));
  EXPECT_EQ(subscribers, subscriberClassNames(*first));
  EXPECT_EQ(subscribers, subscriberClassNames(*second));
  EXPECT_TRUE(first->getReactDelegateHandlers().empty());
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
  EXPECT_EQ(std::set<std::string>(javaScriptNames.begin(), javaScriptNames.end()).size(), 43u);
  struct Case {
    std::size_t position;  // from 1, as in the table
    const char* className;
    const char* javaScriptName;
  };
  const Case cases[] = {
      {3, "ActivityControllerModule", "ActivityController"},
      {21, "ExpoLinkingModule", "ExpoLinking"},
      {24, "BackgroundModule", "ExpoBackgroundNotificationTasksModule"},
      {33, "ServerRegistrationModule", "NotificationsServerRegistrationModule"},
      {34, "QuickActionsModule", "ExpoQuickActions"},
      {40, "VideoModule", "ExpoVideo"},
      {41, "IterableDelegateModule", "IterableDelegate"},
      {42, "NativeCrashLoggerModule", "NativeCrashLogger"},
      {43, "NativeOrientationModule", "NativeOrientation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    EXPECT_EQ(classes[c.position - 1].className, c.className);
    EXPECT_EQ(javaScriptNames[c.position - 1], c.javaScriptName);
  }
  for (const char* absent : {"ExpoBrownfieldModule", "ExpoBrownfieldStateModule"}) {
    EXPECT_EQ(std::count(javaScriptNames.begin(), javaScriptNames.end(), absent), 0) << absent;
  }

  // The module host takes every one of them in under that name.
  auto host = platform::ModuleHost::make();
  host->registerModules(classes);
  auto hosted = host->moduleNames();
  std::sort(hosted.begin(), hosted.end());
  std::sort(javaScriptNames.begin(), javaScriptNames.end());
  EXPECT_EQ(hosted, javaScriptNames);
  host->destroy();
}

TEST(ExpoModulesProvider, subscribersFormTheChainInTableOrder) {
  auto provider = makeProvider();
  ASSERT_TRUE(provider);
  EXPECT_EQ(subscriberClassNames(*provider), (std::vector<std::string>{
                                                 "GoogleSignInAppDelegateSubscriber",
                                                 "ActivityControllerAppDelegateSubscriber",
                                                 "FileSystemBackgroundSessionHandler",
                                                 "LinkingAppDelegateSubscriber",
                                                 "NotificationsAppDelegateSubscriber",
                                                 "QuickActionsAppDelegate",
                                                 "TaskManagerAppDelegateSubscriber",
                                                 "IterableDelegate",
                                                 "NativeOrientationDelegate",
                                             }));
  for (const auto& s : provider->getAppDelegateSubscribers()) {
    SCOPED_TRACE(s.className);
    EXPECT_TRUE(s.make());
  }
}

}  // namespace
}  // namespace tessaly
