// A launch from a link, through the framework's delegate and the full
// subscriber chain of its provider, still opens the link.
#include <gtest/gtest.h>

#include <algorithm>

#include "TessalyRN/TessalyRNAppDelegate.h"
#include "platform/foundation/Sandbox.h"
#include "platform/modulehost/ModulesProvider.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/reactnative/Linking.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/LaunchOptionKeys.h"
#include "platform/uikit/OpenURLOptionKeys.h"
#include "platform/uikit/SystemEvents.h"
#include "platform/usernotifications/UserNotificationCenter.h"
#include "platform/vendors/QuickActionsAppDelegate.h"
#include "platform/vendors/LinkingAppDelegateSubscriber.h"
#include "services/IterableDelegate/IterableDelegate.h"
#include "tests/TessalyRN/Fakes.h"

namespace tessaly {
namespace {

using platform::Json;

// A host's provider, found before the framework's: the framework's lists
// without the two subscribers that answer a launch with true, so that no
// subscriber of the chain does.
class ProviderWithoutALaunchYes final : public platform::ModulesProvider {
public:
  std::vector<platform::ModuleClass> getModuleClasses() override { return framework()->getModuleClasses(); }
  std::vector<platform::SubscriberClass> getAppDelegateSubscribers() override {
    auto chain = framework()->getAppDelegateSubscribers();
    std::erase_if(chain, [](const platform::SubscriberClass& c) {
      return c.className == "NotificationsAppDelegateSubscriber" || c.className == "QuickActionsAppDelegate";
    });
    return chain;
  }

private:
  static std::shared_ptr<platform::ModulesProvider> framework() {
    return std::dynamic_pointer_cast<platform::ModulesProvider>(
        platform::ClassRegistry::lookup(platform::kModulesProviderClassName)->makeInstance());
  }
};

class LinkLaunchTest : public ::testing::Test {
protected:
  LinkLaunchTest() { testing::writeFile(platform::Sandbox::frameworkBundle() / "main.jsbundle"); }

  void expectTheLinkReachesTheChainAndReactNativeLinking() {
    ASSERT_TRUE(platform::SystemEvents::installDelegate("TessalyRNAppDelegate"));
    const Json options = {{platform::kLaunchOptionsURLKey, "tessaly://series/42/read"},
                          {platform::kLaunchOptionsSourceApplicationKey, "com.example.mail"}};

    EXPECT_TRUE(platform::SystemEvents::launch(options, platform::LaunchPlacement::Foreground));
    env_.settle();

    // The proxy is in the chain and answered the launch with false...
    EXPECT_TRUE(std::dynamic_pointer_cast<IterableDelegate>(platform::UserNotificationCenter::current().delegate()));
    // ...and still the link went through the chain to React Native's linking.
    EXPECT_EQ(platform::LinkingAppDelegateSubscriber::urls().calls(),
              std::vector<std::string>{"tessaly://series/42/read"});
    const auto linked = platform::Linking::calls().calls();
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0].url, "tessaly://series/42/read");
    EXPECT_EQ(linked[0].options, (Json{{platform::kOpenURLOptionsSourceApplicationKey, "com.example.mail"}}));
  }

  platform::testing::TestEnvironment env_;
};

TEST_F(LinkLaunchTest, theFullChainLetsTheLinkReachTheChainAndReactNativeLinking) {
  expectTheLinkReachesTheChainAndReactNativeLinking();
}

TEST_F(LinkLaunchTest, aChainInWhichNoSubscriberAnswersTrueLetsTheLinkThroughToo) {
  testing::writeFile(platform::Sandbox::mainBundle() / "Info.json", Json{{"CFBundleName", "Host"}}.dump());
  platform::ClassRegistry::registerClass("Host.ExpoModulesProvider",
                                         [] { return std::make_shared<ProviderWithoutALaunchYes>(); });
  expectTheLinkReachesTheChainAndReactNativeLinking();
  EXPECT_TRUE(platform::QuickActionsAppDelegate::launches().calls().empty());  // not in this chain
}

TEST_F(LinkLaunchTest, aLaunchWithoutALinkOpensNothing) {
  ASSERT_TRUE(platform::SystemEvents::installDelegate("TessalyRNAppDelegate"));
  EXPECT_TRUE(platform::SystemEvents::launch(Json{{"other", 1}}, platform::LaunchPlacement::Foreground));
  EXPECT_TRUE(platform::Linking::calls().calls().empty());
  EXPECT_TRUE(platform::LinkingAppDelegateSubscriber::urls().calls().empty());
}

}  // namespace
}  // namespace tessaly
