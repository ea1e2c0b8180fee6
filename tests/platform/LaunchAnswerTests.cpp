// The launch's answer: the subscriber chain never refuses a launch, and the
// system opens a launch's link only when the delegate let the launch go on.
#include <gtest/gtest.h>

#include "platform/modulehost/AppDelegateSubscriberManager.h"
#include "platform/modulehost/AppDelegateSubscriberRegistry.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/LaunchOptionKeys.h"
#include "platform/uikit/SystemEvents.h"

namespace platform {
namespace {

// Answers both launch hooks with a fixed value and counts each call into a counter owned by the
// test.
class LaunchAnswer final : public AppDelegateSubscriber {
public:
  LaunchAnswer(bool answer, int& calls) : answer_(answer), calls_(calls) {}
  // The comma operator bumps the shared count first and then yields the scripted answer.
  bool willFinishLaunching(Application&, const std::optional<LaunchOptions>&) override { return ++calls_, answer_; }
  bool didFinishLaunching(Application&, const std::optional<LaunchOptions>&) override { return ++calls_, answer_; }

private:
  const bool answer_;
  // A reference, so the counter must outlive every subscriber registered with it.
  int& calls_;
};

TEST(SubscriberManagerLaunch, launchesGoOnWhateverTheSubscribersAnswer) {
  testing::TestEnvironment env;
  int calls = 0;
  auto& app = Application::shared();
  // With nothing registered, the manager still lets the launch go on.
  EXPECT_TRUE(AppDelegateSubscriberManager::didFinishLaunching(app, std::nullopt));  // empty chain
  AppDelegateSubscriberRegistry::registerSubscriber(std::make_shared<LaunchAnswer>(false, calls));
  AppDelegateSubscriberRegistry::registerSubscriber(std::make_shared<LaunchAnswer>(false, calls));
  EXPECT_TRUE(AppDelegateSubscriberManager::willFinishLaunching(app, std::nullopt));
  EXPECT_TRUE(AppDelegateSubscriberManager::didFinishLaunching(app, Json::object()));
  // Two subscribers times two hooks gives 4. Both subscribers ran on each hook even though each
  // answered false, so a false answer does not stop the chain or the launch.
  EXPECT_EQ(calls, 4);
}

// A delegate with scripted launch answers that records what reaches it.
class ScriptedDelegate final : public ApplicationDelegate {
public:
  bool willAnswer = true;
  bool didAnswer = true;
  std::vector<std::string> seen;

  bool willFinishLaunching(Application&, const std::optional<LaunchOptions>&) override {
    seen.push_back("will");
    return willAnswer;
  }
  bool didFinishLaunching(Application&, const std::optional<LaunchOptions>&) override {
    seen.push_back("did");
    return didAnswer;
  }
  bool openURL(Application&, const URL& url, const OpenURLOptions& options) override {
    // The recorded options hold only the source-application entry, under the open-URL key name. So
    // the URL is not passed on in the options, and the launch key is translated rather than
    // copied.
    seen.push_back("open " + url.absoluteString() + " " + writeJson(options));
    return true;
  }
  void didBecomeActive(Application&) override { seen.push_back("active"); }
};

TEST(SystemLaunch, aLinkIsOpenedOnlyWhenBothLaunchAnswersLetIt) {
  struct Case {
    const char* name;
    bool willAnswer;
    bool didAnswer;
    std::optional<Json> options;
    bool expectedResult;
    std::vector<std::string> expected;
  };
  const Json link = {{kLaunchOptionsURLKey, "tessaly://x"}, {kLaunchOptionsSourceApplicationKey, "com.a"}};
  // Across the rows, the launch returns true only when both answers are true. Both hooks run even
  // after will-finish answers false, and "active" always comes last. Without options, or with a
  // URL that does not parse or is not text, nothing is opened but the launch still succeeds.
  const Case cases[] = {
      {"both true", true, true, link, true, {"will", "did", "open tessaly://x {\"UIApplicationOpenURLOptionsSourceApplicationKey\":\"com.a\"}", "active"}},
      {"did-finish false", true, false, link, false, {"will", "did", "active"}},
      {"will-finish false", false, true, link, false, {"will", "did", "active"}},
      {"no options", true, true, std::nullopt, true, {"will", "did", "active"}},
      {"a URL that does not parse", true, true, Json{{kLaunchOptionsURLKey, "https://not a host/"}}, true,
       {"will", "did", "active"}},
      {"a URL that is not text", true, true, Json{{kLaunchOptionsURLKey, 7}}, true, {"will", "did", "active"}},
  };
  testing::TestEnvironment env;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The factory is registered again for each case so that installDelegate builds a fresh
    // delegate with this case's answers. Capturing c by reference holds because the factory is
    // used within the same iteration.
    ClassRegistry::registerClass("ScriptedDelegate", [&] {
      auto d = std::make_shared<ScriptedDelegate>();
      d->willAnswer = c.willAnswer;
      d->didAnswer = c.didAnswer;
      return d;
    });
    // The cast yields null if the installed delegate is of another class, and the ASSERT then
    // stops the test before it dereferences it.
    auto installed = std::dynamic_pointer_cast<ScriptedDelegate>(SystemEvents::installDelegate("ScriptedDelegate"));
    ASSERT_TRUE(installed);
    EXPECT_EQ(SystemEvents::launch(c.options, LaunchPlacement::Foreground), c.expectedResult);
    EXPECT_EQ(installed->seen, c.expected);
  }
}

}  // namespace
}  // namespace platform
