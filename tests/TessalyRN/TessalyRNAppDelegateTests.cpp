/*
 * Covers TessalyRNAppDelegate: the launch sequence, its calls to optional vendor classes looked up
 * in the runtime class registry, font registration, URL and user-activity routing, and scene
 * configuration. registerVendors() installs recording classes under the vendor names, so each
 * vendor call adds a line to the shared trace. These lines sit beside the recording subscriber's
 * lines and, while a PlatformTrace is alive, the platform's own lines. Launch tests compare the
 * whole trace to pin down the order of steps. Routing tests vary each party's answer in a table
 * and check what the delegate returns and who was asked.
 */
#include <gtest/gtest.h>

#include "TessalyRN/TessalyRNAppDelegate.h"
#include "TessalyRN/TessalyRNReactNativeDelegate.h"
#include "TessalyRN/VendorClasses.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/modulehost/AppDelegateSubscriberRegistry.h"
#include "platform/modulehost/ModuleHost.h"
#include "platform/reactnative/Linking.h"
#include "platform/reactnative/RootView.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/SystemEvents.h"
#include "platform/uikit/UIKitNotifications.h"
#include "tests/TessalyRN/Fakes.h"

namespace tessaly {
namespace {

using platform::Json;
using testing::RecordingSubscriber;
using Lines = std::vector<std::string>;

// Turns one vendor-call argument into trace text by trying each type the tests pass, in order. The
// application pointer prints "app", a bool "true" or "false", JSON its written form, and an
// unknown type "?".
std::string describeArgument(const std::any& value) {
  if (auto* options = std::any_cast<std::optional<platform::LaunchOptions>>(&value)) return testing::describe(*options);
  if (auto* flag = std::any_cast<bool>(&value)) return *flag ? "true" : "false";
  if (auto* url = std::any_cast<platform::URL>(&value)) return url->absoluteString();
  if (auto* json = std::any_cast<Json>(&value)) return platform::writeJson(*json);
  if (std::any_cast<platform::Application*>(&value)) return "app";
  if (auto* activity = std::any_cast<platform::UserActivity>(&value)) return activity->activityType;
  return "?";
}

class AppDelegateTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::writeFile(platform::Sandbox::frameworkBundle() / "main.jsbundle");
    subscriber_ = std::make_shared<RecordingSubscriber>("subscriber", trace_);
    platform::AppDelegateSubscriberRegistry::registerSubscriber(subscriber_);
  }

  void registerVendors() {
    // The launch-health class answers four selectors and records each call.
    testing::registerRecordingClass(vendor::kLaunchHealthClass,
                                    {vendor::kLaunchStarted, vendor::kLaunchedInBackground,
                                     vendor::kLaunchedInForeground, vendor::kBecameHealthy},
                                    trace_);
    auto appCheck = platform::ClassRegistry::registerClass(vendor::kFirebaseAppCheckClass);
    // Records whether the delegate already has a window when this vendor is asked for its shared
    // instance. The launch order expects " window".
    appCheck->addClassMethod(vendor::kFirebaseAppCheckSharedInstance, [this](const auto&, const auto&, const auto&) {
      // The window must exist before the vendors start.
      trace_.add(std::string("RNFBAppCheckModule.sharedInstance") + (delegate_->window() ? " window" : " no-window"));
      return std::any{};
    });
    testing::registerRecordingClass(vendor::kFirebaseAppClass, {vendor::kFirebaseConfigure}, trace_);
    registerBranch();
  }

  // Kept separate so routing tests can unregister and re-add this class per case. Each of the
  // three selectors records its name followed by its described arguments.
  void registerBranch() {
    auto branch = platform::ClassRegistry::registerClass(vendor::kBranchClass);
    for (const char* selector : {vendor::kBranchInitSession, vendor::kBranchOpenURL, vendor::kBranchContinueUserActivity}) {
      branch->addClassMethod(selector, [this](const auto&, const std::string& sel, const platform::MethodArguments& args) {
        std::string line = "RNBranch." + sel;
        for (const auto& arg : args) line += " " + describeArgument(arg);
        trace_.add(line);
        return std::any{};
      });
    }
  }

  bool launch(const std::optional<platform::LaunchOptions>& options) {
    // Calls the launch entry point directly with the shared application, without going through
    // SystemEvents.
    return delegate_->didFinishLaunching(platform::Application::shared(), options);
  }

  platform::testing::TestEnvironment env_;
  testing::Trace trace_;
  std::shared_ptr<RecordingSubscriber> subscriber_;
  std::shared_ptr<TessalyRNAppDelegate> delegate_ = std::make_shared<TessalyRNAppDelegate>();
};

TEST_F(AppDelegateTest, launchRunsItsStepsInOrderAndReturnsTheChainsAnswer) {
  struct Case {
    bool chainAnswer;
    platform::ApplicationState state;
    Lines launchHealth;  // what launch health reports between the deep-link session and the chain
  };
  // Inactive with chain answer true adds no launch-health line; Background with false adds
  // launchedInBackground. Both launches still return true.
  const Case cases[] = {
      {true, platform::ApplicationState::Inactive, {}},
      {false, platform::ApplicationState::Background, {"TessalyRNLaunchHealth.launchedInBackground"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chainAnswer);
    trace_.lines.clear();
    registerVendors();
    subscriber_->didFinishLaunchingAnswer = c.chainAnswer;
    // The state is set before launch because it decides which launch-health line, if any, follows
    // the deep-link session.
    platform::Application::shared().setState(c.state);
    delegate_ = std::make_shared<TessalyRNAppDelegate>();
    testing::PlatformTrace platformTrace(trace_);
    // The takeover observer, which no fake reports, is marked where it appears.
    auto takeoverObservers = [] {
      return platform::NotificationCenter::defaultCenter().observerCount(platform::kSceneWillConnectNotification);
    };
    // Captures the observer count once, then before each trace line adds "takeover observer"
    // whenever the count has changed. This puts the observer's install in its place in the
    // sequence.
    trace_.beforeEachLine = [&, seen = takeoverObservers()](Lines& lines) mutable {
      if (takeoverObservers() != seen) lines.push_back("takeover observer");
      seen = takeoverObservers();
    };
    // Fonts come before the factory and the window.
    auto fontsSeen = platform::FontManager::registrations().addListener([this](const auto&) {
      EXPECT_FALSE(delegate_->reactNativeFactory());
      EXPECT_FALSE(delegate_->window());
    });

    // The chain's answer: a launch goes on whatever a subscriber answers.
    EXPECT_TRUE(launch(Json{{"k", 1}}));

    // Expected order: the chain is told, launch is logged and launch health starts, fonts
    // register, vendors start with the window already made, and the factory starts with the
    // options. The boot splash check and the deep-link session follow.
    Lines expected = {
        "subscriber.willBeginInitialization",
        "log [TessalyRN] launch",
        "TessalyRNLaunchHealth.launchStarted",
        "fonts 0",
        "log [TessalyRN] registered 0 fonts",
        "RNFBAppCheckModule.sharedInstance window",
        "FIRApp.configure",
        "start main window {\"k\":1}",
        "rootView main",
        "log [TessalyRN] no BootSplash.storyboardc in the app: no boot splash",
        "RNBranch.initSessionWithLaunchOptions:isReferrable: {\"k\":1} true",
    };
    expected.insert(expected.end(), c.launchHealth.begin(), c.launchHealth.end());
    // Next comes the takeover observer, and last the chain's didFinishLaunching with the same
    // options.
    expected.push_back("takeover observer");
    expected.push_back("subscriber.didFinishLaunching {\"k\":1}");
    EXPECT_EQ(trace_.lines, expected);
    // Cleared because the hook captures this iteration's locals by reference and must not run
    // after they go out of scope.
    trace_.beforeEachLine = nullptr;
  }
}

TEST_F(AppDelegateTest, launchLeavesAWindowShowingMainAndARunningModuleHost) {
  registerVendors();
  // The colour asset gives red, green and blue, and the window's colour is expected with alpha 1.
  testing::writeFile(platform::Sandbox::mainBundle() / "Colors" / "BootSplashBackground.json",
                     R"({"red": 0.1, "green": 0.2, "blue": 0.3})");
  // The window frame is expected to match the screen bounds set here.
  platform::Screen::main().setBounds({0, 0, 400, 800});
  launch(std::nullopt);

  ASSERT_TRUE(delegate_->window());
  EXPECT_EQ(delegate_->window()->frame(), (platform::Rect{0, 0, 400, 800}));
  EXPECT_EQ(delegate_->window()->backgroundColor(), (platform::ColorRGBA{0.1, 0.2, 0.3, 1}));
  EXPECT_TRUE(delegate_->window()->isKeyWindow());
  auto root = std::dynamic_pointer_cast<platform::RootView>(delegate_->window()->rootViewController()->view());
  ASSERT_TRUE(root);
  EXPECT_EQ(root->moduleName(), "main");
  EXPECT_TRUE(std::dynamic_pointer_cast<TessalyRNReactNativeDelegate>(delegate_->reactNativeDelegate()));
  EXPECT_TRUE(delegate_->reactNativeDelegate()->dependencyProvider());
  EXPECT_EQ(delegate_->reactNativeFactory()->delegate(), delegate_->reactNativeDelegate());
  EXPECT_TRUE(platform::ModuleHost::current());
  EXPECT_EQ(std::any_cast<std::shared_ptr<platform::Window>>(delegate_->valueForKey("window")), delegate_->window());
  // Launch health is tracking (its observers are in place) and scenes are watched.
  EXPECT_EQ(testing::launchHealthOnlyObserverCount(), 3u);
  // Exactly one will-connect observer is expected, the takeover observer.
  EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount(platform::kSceneWillConnectNotification), 1u);
}

TEST_F(AppDelegateTest, launchOptionsReachEveryStepAsGivenAndNoneStaysNone) {
  struct Case {
    std::optional<Json> options;
    std::string expected;
  };
  // No options pass through as none, and an empty object as "{}", not collapsed to none.
  const Case cases[] = {{std::nullopt, "none"}, {Json::object(), "{}"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    registerVendors();
    delegate_ = std::make_shared<TessalyRNAppDelegate>();
    trace_.lines.clear();
    launch(c.options);
    EXPECT_EQ(platform::ReactNativeFactory::starts().calls().back().launchOptions, c.options);
    // end()[-2] is the line before the last: the deep-link session, which runs just before the
    // chain.
    EXPECT_EQ(trace_.lines.end()[-2], "RNBranch.initSessionWithLaunchOptions:isReferrable: " + c.expected + " true");
    EXPECT_EQ(trace_.lines.back(), "subscriber.didFinishLaunching " + c.expected);
  }
}

TEST_F(AppDelegateTest, launchWithoutVendorClassesLogsEachAndGoesOn) {
  testing::PlatformTrace platformTrace(trace_);
  // With no vendor classes registered, each vendor step logs its missing class or selector and
  // launch still returns true. No launch-health lines appear because that class is missing.
  EXPECT_TRUE(launch(std::nullopt));
  EXPECT_EQ(trace_.lines, (Lines{
                              "log [TessalyRN] launch",
                              "log [TessalyRN] missing class TessalyRNLaunchHealth",
                              "fonts 0",
                              "log [TessalyRN] registered 0 fonts",
                              "log [TessalyRN] missing class RNFBAppCheckModule",
                              "log [TessalyRN] missing class FIRApp",
                              "start main window none",
                              "rootView main",
                              "log [TessalyRN] no BootSplash.storyboardc in the app: no boot splash",
                              "log [TessalyRN] missing +[RNBranch initSessionWithLaunchOptions:isReferrable:]",
                              "subscriber.didFinishLaunching none",
                          }));
  // No colour asset in the app: UIKit's default.
  EXPECT_FALSE(delegate_->window()->backgroundColor());
}

TEST_F(AppDelegateTest, fontsComeFromTheFrameworkBundleRootBeforeFontsTtfBeforeOtf) {
  const auto framework = platform::Sandbox::frameworkBundle();
  // Files at the framework root and directly in Fonts count. Fonts/Deeper, other extensions and
  // the main bundle's fonts are expected to be left out.
  for (const char* name : {"b.otf", "a.ttf", "c.ttf", "Fonts/z.ttf", "Fonts/y.otf", "Fonts/notes.txt",
                           "Fonts/Deeper/d.ttf", "readme.ttf.txt"}) {
    testing::writeFile(framework / name);
  }
  testing::writeFile(platform::Sandbox::mainBundle() / "AppOnly.ttf");
  testing::writeFile(platform::Sandbox::mainBundle() / "Fonts" / "AppOnly.otf");

  launch(std::nullopt);

  auto registrations = platform::FontManager::registrations().calls();
  ASSERT_EQ(registrations.size(), 1u);
  Lines names;
  for (const auto& url : registrations[0].urls) {
    names.push_back(std::filesystem::relative(url.filePath(), framework).generic_string());
  }
  // Within each folder .ttf files come before .otf, sorted by name within an extension: a, c, then
  // b. The root comes before Fonts, and five files give "registered 5 fonts".
  EXPECT_EQ(names, (Lines{"a.ttf", "c.ttf", "b.otf", "Fonts/z.ttf", "Fonts/y.otf"}));
  // All five go in one registration call: process-wide, enabled, with no completion handler.
  EXPECT_EQ(registrations[0].scope, platform::FontScope::Process);
  EXPECT_TRUE(registrations[0].enabled);
  EXPECT_FALSE(registrations[0].hadCompletionHandler);
  auto logs = platform::LogSink::system().lines();
  EXPECT_NE(std::find(logs.begin(), logs.end(), "[TessalyRN] registered 5 fonts"), logs.end());
}

TEST_F(AppDelegateTest, openURLGoesToBranchThenTheChainThenLinking) {
  struct Case {
    bool branch;
    bool subscriber;
    bool linking;
    bool expected;
    bool linkingAsked;
  };
  // Fields are deep-link class present, subscriber answer, linking answer, expected result and
  // whether linking was asked. The result is true when the subscriber says true; otherwise it is
  // linking's answer, whatever the deep-link class does. Linking is asked only after a false from
  // the subscriber.
  const Case cases[] = {
      {true, true, false, true, false},   {true, true, true, true, false},   {true, false, true, true, true},
      {true, false, false, false, true},  {false, true, false, true, false}, {false, false, true, true, true},
      {false, false, false, false, true},
  };
  const auto url = *platform::URL::parse("tessaly://series/7");
  const Json options = {{"UIApplicationOpenURLOptionsSourceApplicationKey", "com.example"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "branch " << c.branch << " subscriber " << c.subscriber << " linking "
                                      << c.linking);
    // Unregistered in every case, so a case without the class finds it missing and logs that
    // instead.
    platform::ClassRegistry::unregisterClass(vendor::kBranchClass);
    if (c.branch) registerBranch();
    subscriber_->openURLAnswer = c.subscriber;
    platform::Linking::setOpenURLAnswer(c.linking);
    platform::Linking::calls().clear();
    trace_.lines.clear();
    testing::PlatformTrace platformTrace(trace_);

    EXPECT_EQ(delegate_->openURL(platform::Application::shared(), url, options), c.expected);

    const std::string branchLine = c.branch ? "RNBranch.application:openURL:options: app tessaly://series/7 " +
                                                  platform::writeJson(options)
                                            : "log [TessalyRN] missing +[RNBranch application:openURL:options:]";
    // The deep-link class, or its missing-selector log, comes first, then the chain, in every
    // case.
    EXPECT_EQ(trace_.lines, (Lines{branchLine, "subscriber.openURL tessaly://series/7 " + platform::writeJson(options)}));
    auto linking = platform::Linking::calls().calls();
    ASSERT_EQ(linking.size(), c.linkingAsked ? 1u : 0u);
    if (c.linkingAsked) {
      EXPECT_EQ(linking[0].url, url.absoluteString());
      EXPECT_EQ(linking[0].options, options);
    }
  }
}

TEST_F(AppDelegateTest, userActivityGoesToBranchLinkingAndTheChainWhateverTheyAnswer) {
  struct Case {
    bool branch;
    bool linking;
    bool subscriber;
    bool expected;
  };
  // All three parties are asked in every case. The result is true when linking or the subscriber
  // says true, so {false, false, true} gives true.
  const Case cases[] = {{true, true, false, true},  {true, false, true, true},   {true, false, false, false},
                        {true, true, true, true},   {false, true, false, true}, {false, false, true, true},
                        {false, false, false, false}};
  platform::UserActivity activity;
  activity.activityType = "NSUserActivityTypeBrowsingWeb";
  activity.webpageURL = platform::URL::parse("https://tessaly.app/s/1");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "branch " << c.branch << " linking " << c.linking << " subscriber "
                                      << c.subscriber);
    platform::ClassRegistry::unregisterClass(vendor::kBranchClass);
    if (c.branch) registerBranch();
    subscriber_->continueAnswer = c.subscriber;
    platform::Linking::setContinueUserActivityAnswer(c.linking);
    trace_.lines.clear();
    testing::PlatformTrace platformTrace(trace_);
    // Linking calls become trace lines, so their place between the deep-link class and the chain
    // can be checked.
    auto linkingTrace = platform::Linking::calls().addListener([this](const platform::LinkingCall& call) {
      trace_.add("linking " + call.activityType + (call.hadRestorationHandler ? " handler" : " no-handler"));
    });
    int handlerCalls = 0;

    EXPECT_EQ(delegate_->continueUserActivity(platform::Application::shared(), activity,
                                              [&](std::optional<platform::RestorableObjects>) { ++handlerCalls; }),
              c.expected);

    EXPECT_EQ(trace_.lines,
              (Lines{c.branch ? "RNBranch.continueUserActivity: NSUserActivityTypeBrowsingWeb"
                              : "log [TessalyRN] missing +[RNBranch continueUserActivity:]",
                     "linking NSUserActivityTypeBrowsingWeb handler",
                     "subscriber.continueUserActivity NSUserActivityTypeBrowsingWeb handler"}));
    // No party here calls the restoration handler.
    EXPECT_EQ(handlerCalls, 0);
  }
}

TEST_F(AppDelegateTest, sceneConfigurationNamesTheSceneDelegateForEveryRole) {
  for (auto role : {platform::SceneSessionRole::WindowApplication,
                    platform::SceneSessionRole::WindowExternalDisplayNonInteractive,
                    platform::SceneSessionRole::CarTemplateApplication}) {
    SCOPED_TRACE(static_cast<int>(role));
    // For each role the configuration has no name, keeps the role and names
    // TessalyRNSceneDelegate. This is why an external display also gets the launch window.
    auto configuration = delegate_->configurationForConnecting(platform::Application::shared(),
                                                               platform::SceneSession{"s1", role}, {});
    ASSERT_TRUE(configuration);
    EXPECT_FALSE(configuration->name);
    EXPECT_EQ(configuration->role, role);
    EXPECT_EQ(configuration->delegateClassName, "TessalyRNSceneDelegate");
  }
}

TEST_F(AppDelegateTest, hostMakesTheDelegateByItsRuntimeNameAndLaunchesThroughIt) {
  registerVendors();
  trace_.lines.clear();
  // Made from its runtime name, as the system would; creation alone sends willBeginInitialization
  // to the chain.
  auto installed = platform::SystemEvents::installDelegate("TessalyRNAppDelegate");
  ASSERT_TRUE(std::dynamic_pointer_cast<TessalyRNAppDelegate>(installed));
  EXPECT_EQ(platform::Application::shared().delegate(), installed);
  // Creation alone tells the chain.
  EXPECT_EQ(trace_.lines, (Lines{"subscriber.willBeginInitialization"}));

  // A foreground launch ends, once settled, with launch health reporting healthy. A URL then goes
  // through the installed delegate and is expected to return true.
  EXPECT_TRUE(platform::SystemEvents::launch(std::nullopt, platform::LaunchPlacement::Foreground));
  env_.settle();
  EXPECT_EQ(trace_.lines.back(), "TessalyRNLaunchHealth.becameHealthy");
  EXPECT_TRUE(platform::SystemEvents::openURL(*platform::URL::parse("tessaly://x")));
}

}  // namespace
}  // namespace tessaly
