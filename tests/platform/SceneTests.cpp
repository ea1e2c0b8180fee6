/*
 * Tests scenes, windows and the lifecycle notifications around them. A window belongs to at most
 * one scene at a time, and SceneEvents::connect posts the will-connect notification before it
 * tells the delegate made from a registered class name. Application transitions made through
 * SystemEvents move every connected scene, with notifications in a fixed order. LifecycleRecorder
 * keeps only application and scene notifications, each as its name plus a session identifier, and
 * take() hands them over and empties the record, so every check compares one exact sequence. The
 * lifecycle test first disconnects any scenes that earlier tests left connected.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/SceneDelegate.h"
#include "platform/uikit/SceneEvents.h"
#include "platform/uikit/SystemEvents.h"
#include "platform/uikit/UIKitNotifications.h"
#include "platform/uikit/Window.h"

namespace platform {
namespace {

using Windows = std::vector<std::shared_ptr<Window>>;

// Scene delegate that logs, when willConnect runs, whether the scene is already in the connected
// list; it holds the log by reference, so the log must outlive every call.
class RecordingSceneDelegate final : public SceneDelegate {
public:
  explicit RecordingSceneDelegate(std::vector<std::string>& log) : log_(log) {}
  void willConnect(const std::shared_ptr<Scene>& scene, const SceneSession&, const SceneConnectionOptions&) override {
    log_.push_back(std::string("willConnect ") + (Scene::connectedScene(scene.get()) ? "connected" : "not connected"));
  }

private:
  std::vector<std::string>& log_;
};

TEST(SceneTest, aWindowBelongsToOneSceneAtATimeAndScenesHoldWindowsWeakly) {
  testing::TestEnvironment env;
  auto first = std::make_shared<WindowScene>(SceneSession{"a", SceneSessionRole::WindowApplication});
  auto second = std::make_shared<WindowScene>(SceneSession{"b", SceneSessionRole::WindowApplication});
  auto window = Window::make();
  auto other = Window::make();
  window->setWindowScene(first);
  other->setWindowScene(first);
  window->setWindowScene(first);  // again: the order stays
  EXPECT_EQ(first->windows(), (Windows{window, other}));
  // Moving the window to a second scene takes it out of the first, so only one scene lists it.
  window->setWindowScene(second);
  EXPECT_EQ(first->windows(), (Windows{other}));
  EXPECT_EQ(second->windows(), (Windows{window}));
  EXPECT_EQ(window->windowScene(), second);
  // Dropping the last strong reference to other empties first's list, because scenes hold windows
  // weakly and windows() lists no expired window.
  other.reset();
  EXPECT_TRUE(first->windows().empty());
  // A null scene detaches the window from the scene it was in.
  window->setWindowScene(nullptr);
  EXPECT_TRUE(second->windows().empty());
}

TEST(SceneTest, connectingNotifiesFirstThenTellsTheDelegateAndListsTheScene) {
  testing::TestEnvironment env;
  // The application is made active, and the connected scene is then expected to end
  // ForegroundActive.
  Application::shared().setState(ApplicationState::Active);
  std::vector<std::string> log;
  // The registry makes a new delegate from this factory whenever a request names
  // SceneTestDelegate; the factory captures log by reference.
  ClassRegistry::registerClass("SceneTestDelegate", [&log] { return std::make_shared<RecordingSceneDelegate>(log); });
  // The observer runs on the posting thread, so its line is logged before connect returns; logging
  // "notified" shows the scene was already listed as connected when the notification was posted.
  auto observer = NotificationCenter::defaultCenter().addObserver(
      kSceneWillConnectNotification, nullptr, DeliveryQueue::PostingThread,
      [&](const Notification& n) { log.push_back(Scene::connectedScene(n.object) ? "notified" : "unknown scene"); });

  SceneConnectionRequest request;
  request.role = SceneSessionRole::WindowExternalDisplayNonInteractive;
  request.delegateClassName = "SceneTestDelegate";
  auto scene = SceneEvents::connect(request);

  // The order is checked: the notification comes first and the delegate second, and both already
  // see the scene as connected.
  EXPECT_EQ(log, (std::vector<std::string>{"notified", "willConnect connected"}));
  EXPECT_TRUE(std::dynamic_pointer_cast<WindowScene>(scene));
  EXPECT_EQ(scene->session().role, SceneSessionRole::WindowExternalDisplayNonInteractive);
  EXPECT_EQ(scene->activationState(), SceneActivationState::ForegroundActive);
  EXPECT_EQ(Scene::connectedScenes(), (std::vector<std::shared_ptr<Scene>>{scene}));

  // Without a class of that name, the scene has no delegate; a plain scene is no window scene.
  request.delegateClassName = "Missing";
  request.kind = SceneKind::Plain;
  // The role carried over from the first request stays; only the class name and the kind change.
  auto plain = SceneEvents::connect(request);
  EXPECT_FALSE(plain->delegate());
  EXPECT_FALSE(std::dynamic_pointer_cast<WindowScene>(plain));

  // Disconnecting removes the scene from the connected list and resets it to Unattached.
  SceneEvents::disconnect(scene);
  EXPECT_FALSE(Scene::connectedScene(scene.get()));
  EXPECT_EQ(scene->activationState(), SceneActivationState::Unattached);
  // The observer captures log by reference, so it is removed while log still exists.
  NotificationCenter::defaultCenter().removeObserver(observer);
}

// Every application and scene notification, in posting order, as
// "name object", the object named by the scene's session ("-" for none).
class LifecycleRecorder {
public:
  // The observer is registered with an empty name and a null object, and record filters what
  // arrives by name prefix.
  LifecycleRecorder() {
    token_ = NotificationCenter::defaultCenter().addObserver("", nullptr, DeliveryQueue::PostingThread,
                                                             [this](const Notification& n) { record(n); });
  }
  // The observer captures this, so it is removed before the recorder goes away.
  ~LifecycleRecorder() { NotificationCenter::defaultCenter().removeObserver(token_); }
  // Returns the lines recorded so far and leaves the record empty, so each check sees only what
  // the step before it posted.
  std::vector<std::string> take() { return std::exchange(lines_, {}); }

private:
  void record(const Notification& n) {
    // rfind from position 0 is a prefix test: only names that start with UIScene or UIApplication
    // are kept.
    if (n.name.rfind("UIScene", 0) != 0 && n.name.rfind("UIApplication", 0) != 0) return;
    auto scene = Scene::connectedScene(n.object);
    // A connected scene is written as its persistentIdentifier, any other non-null object as ?,
    // and a null object as -.
    lines_.push_back(n.name + " " + (scene ? scene->session().persistentIdentifier : n.object ? "?" : "-"));
  }
  NotificationObserver token_;
  std::vector<std::string> lines_;
};

using Lines = std::vector<std::string>;

TEST(SceneLifecycleTest, everyApplicationTransitionMovesEachSceneInThePhonesOrder) {
  testing::TestEnvironment env;
  Application::shared().setState(ApplicationState::Active);
  // Scenes left connected by earlier tests would add their own lines to the recording, so they are
  // disconnected before recording starts.
  for (const auto& earlier : Scene::connectedScenes()) SceneEvents::disconnect(earlier);
  LifecycleRecorder recorder;
  // A default request; each connect posts will-connect, will-enter-foreground and did-activate for
  // its scene before the next scene connects.
  auto first = SceneEvents::connect({});
  auto second = SceneEvents::connect({});
  const std::string a = first->session().persistentIdentifier, b = second->session().persistentIdentifier;
  EXPECT_EQ(recorder.take(), (Lines{"UISceneWillConnectNotification " + a, "UISceneWillEnterForegroundNotification " + a,
                                    "UISceneDidActivateNotification " + a, "UISceneWillConnectNotification " + b,
                                    "UISceneWillEnterForegroundNotification " + b, "UISceneDidActivateNotification " + b}));

  // Straight to the background from active: the app and its scenes resign active first.
  SystemEvents::enterBackground();
  // Every scene deactivates before the application resigns active, and every scene enters the
  // background before the application does; within each phase the scenes go in connection order, a
  // then b.
  EXPECT_EQ(recorder.take(),
            (Lines{"UISceneWillDeactivateNotification " + a, "UISceneWillDeactivateNotification " + b,
                   "UIApplicationWillResignActiveNotification -", "UISceneDidEnterBackgroundNotification " + a,
                   "UISceneDidEnterBackgroundNotification " + b, "UIApplicationDidEnterBackgroundNotification -"}));
  EXPECT_EQ(first->activationState(), SceneActivationState::Background);

  // And straight back: they enter the foreground first.
  SystemEvents::becomeActive();
  // This mirrors the way out: scenes before the application at each phase, first entering the
  // foreground and then activating.
  EXPECT_EQ(recorder.take(),
            (Lines{"UISceneWillEnterForegroundNotification " + a, "UISceneWillEnterForegroundNotification " + b,
                   "UIApplicationWillEnterForegroundNotification -", "UISceneDidActivateNotification " + a,
                   "UISceneDidActivateNotification " + b, "UIApplicationDidBecomeActiveNotification -"}));
  EXPECT_EQ(second->activationState(), SceneActivationState::ForegroundActive);

  // A scene that is already inactive does not deactivate again.
  SceneEvents::setActivationState(second, SceneActivationState::ForegroundInactive);
  // Discards the deactivation that setActivationState has just posted for second.
  recorder.take();
  SystemEvents::resignActive();
  // Only a, which is still active, deactivates; second was already inactive and posts nothing, and
  // the application resigns active all the same.
  EXPECT_EQ(recorder.take(),
            (Lines{"UISceneWillDeactivateNotification " + a, "UIApplicationWillResignActiveNotification -"}));
  SceneEvents::disconnect(first);
  SceneEvents::disconnect(second);
}

TEST(SceneLifecycleTest, aSceneChangingStateOnItsOwnPostsEachStepWithItselfAsObject) {
  testing::TestEnvironment env;
  auto scene = SceneEvents::connect({});
  const std::string s = scene->session().persistentIdentifier;
  // The recorder starts after connect, so the connection's own notifications are not part of the
  // first case.
  LifecycleRecorder recorder;
  struct Case {
    SceneActivationState to;
    Lines posted;
  };
  // Each case starts from the state the previous case left. Staying at ForegroundActive posts
  // nothing, and a longer jump posts every step in between. For example, ForegroundActive to
  // Unattached posts deactivate, then enter background, then disconnect.
  const Case cases[] = {
      {SceneActivationState::ForegroundActive, {}},
      {SceneActivationState::ForegroundInactive, {"UISceneWillDeactivateNotification " + s}},
      {SceneActivationState::ForegroundActive, {"UISceneDidActivateNotification " + s}},
      {SceneActivationState::Background,
       {"UISceneWillDeactivateNotification " + s, "UISceneDidEnterBackgroundNotification " + s}},
      {SceneActivationState::ForegroundActive,
       {"UISceneWillEnterForegroundNotification " + s, "UISceneDidActivateNotification " + s}},
      {SceneActivationState::Unattached,
       {"UISceneWillDeactivateNotification " + s, "UISceneDidEnterBackgroundNotification " + s,
        "UISceneDidDisconnectNotification " + s}},
  };
  for (const auto& c : cases) {
    SceneEvents::setActivationState(scene, c.to);
    EXPECT_EQ(recorder.take(), c.posted);
    EXPECT_EQ(scene->activationState(), c.to);
  }
  SceneEvents::disconnect(scene);
}

}  // namespace
}  // namespace platform
