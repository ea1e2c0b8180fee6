/*
 * Carries out the simulated application lifecycle on the main thread. Delegate callbacks go only
 * through withDelegate, scene moves go through moveScenes and SceneEvents::setActivationState, and
 * notifications are posted with no object. A transition that would skip a phase calls the missing
 * one first: enterBackground from Active runs resignActive, and becomeActive from Background runs
 * enterForeground. Each step's callbacks and notifications therefore fire in turn.
 */
#include "platform/uikit/SystemEvents.h"

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/LaunchOptionKeys.h"
#include "platform/uikit/OpenURLOptionKeys.h"
#include "platform/uikit/SceneEvents.h"
#include "platform/uikit/UIKitNotifications.h"

namespace platform {
namespace {

void post(const char* name, Json userInfo = Json::object()) {
  NotificationCenter::defaultCenter().post(name, nullptr, std::move(userInfo));
}

// The scenes' part of an application transition: every connected scene on
// the far side of `target` (seen in the direction of the move) moves there,
// posting its own notifications. An app without a connected scene gets the
// scene notification once, without object.
void moveScenes(SceneActivationState target, bool down, const char* notification) {
  const auto scenes = Scene::connectedScenes();
  // With no connected scene, the scene notification is posted once, with a null object and an
  // empty user info.
  if (scenes.empty()) return post(notification);
  for (const auto& scene : scenes) {
    const int now = lifecycleRank(scene->activationState());
    const bool attached = scene->activationState() != SceneActivationState::Unattached;
    // Moving down, a scene ranked above the target moves. Moving up, only an attached scene ranked
    // below it moves, so an application transition never brings an Unattached scene into the
    // foreground, and a scene already at the target is left alone.
    if (down ? now > lifecycleRank(target) : attached && now < lifecycleRank(target)) {
      SceneEvents::setActivationState(scene, target);
    }
  }
}

template <class F>
void withDelegate(F&& call) {
  // The call is skipped when there is no delegate or it is not an ApplicationDelegate.
  if (auto d = SystemEvents::delegate()) call(*d);
}

std::optional<URL> launchURL(const std::optional<LaunchOptions>& options) {
  // No URL when the options are none, are not an object, lack the URL key or hold a non-string
  // there; otherwise, whatever URL::parse makes of the string.
  if (!options || !options->is_object()) return std::nullopt;
  const auto it = options->find(kLaunchOptionsURLKey);
  if (it == options->end() || !it->is_string()) return std::nullopt;
  return URL::parse(it->get<std::string>());
}

OpenURLOptions openURLOptionsOfLaunch(const LaunchOptions& options) {
  // Only a string source application carries over, under the open-URL key; every other launch
  // option is dropped.
  OpenURLOptions open = Json::object();
  if (auto it = options.find(kLaunchOptionsSourceApplicationKey); it != options.end() && it->is_string()) {
    open[kOpenURLOptionsSourceApplicationKey] = *it;
  }
  return open;
}

}  // namespace

std::shared_ptr<ApplicationDelegate> SystemEvents::installDelegate(const std::string& className) {
  CHECK_ON_MAIN_THREAD();
  auto& app = Application::shared();
  auto cls = ClassRegistry::lookup(className);
  // A missing class or a non-delegate instance returns null and leaves the current delegate in
  // place.
  if (!cls) return nullptr;
  auto delegate = std::dynamic_pointer_cast<ApplicationDelegate>(cls->makeInstance());
  if (delegate) app.setDelegate(delegate);
  return delegate;
}

std::shared_ptr<ApplicationDelegate> SystemEvents::delegate() {
  CHECK_ON_MAIN_THREAD();
  return std::dynamic_pointer_cast<ApplicationDelegate>(Application::shared().delegate());
}

bool SystemEvents::launch(const std::optional<LaunchOptions>& options, LaunchPlacement placement) {
  CHECK_ON_MAIN_THREAD();
  auto& app = Application::shared();
  // Set before any callback, so willFinishLaunching already sees Inactive or Background.
  app.setState(placement == LaunchPlacement::Background ? ApplicationState::Background : ApplicationState::Inactive);
  bool result = true;
  withDelegate([&](ApplicationDelegate& d) {
    const bool willGoOn = d.willFinishLaunching(app, options);
    // didFinishLaunching is the left operand, so it always runs, even when willFinishLaunching
    // answered false.
    result = d.didFinishLaunching(app, options) && willGoOn;
  });
  // Launch options of none are posted as an empty object.
  post(kApplicationDidFinishLaunchingNotification, options.value_or(Json::object()));
  // A link launch: the URL is opened only when both answers let it.
  if (auto url = launchURL(options); url && result) {
    // Dereferencing options is valid here, because launchURL yields a URL only from present
    // options.
    withDelegate([&](ApplicationDelegate& d) { d.openURL(app, *url, openURLOptionsOfLaunch(*options)); });
  }
  // The state is Inactive here, so becomeActive goes straight to Active without entering the
  // foreground.
  if (placement == LaunchPlacement::Foreground) becomeActive();
  return result;
}

void SystemEvents::resignActive() {
  CHECK_ON_MAIN_THREAD();
  auto& app = Application::shared();
  // The background reaches inactive only through the foreground.
  if (app.state() == ApplicationState::Background) enterForeground();
  withDelegate([&](ApplicationDelegate& d) { d.willResignActive(app); });
  moveScenes(SceneActivationState::ForegroundInactive, true, kSceneWillDeactivateNotification);
  post(kApplicationWillResignActiveNotification);
  // Set only after the callback and notifications, so the delegate still reads the earlier state.
  app.setState(ApplicationState::Inactive);
}

void SystemEvents::enterBackground() {
  CHECK_ON_MAIN_THREAD();
  auto& app = Application::shared();
  // A phone never leaves from active without resigning it first.
  if (app.state() == ApplicationState::Active) resignActive();
  // Set before the callback, so didEnterBackground already reads Background.
  app.setState(ApplicationState::Background);
  withDelegate([&](ApplicationDelegate& d) { d.didEnterBackground(app); });
  moveScenes(SceneActivationState::Background, true, kSceneDidEnterBackgroundNotification);
  post(kApplicationDidEnterBackgroundNotification);
}

void SystemEvents::enterForeground() {
  CHECK_ON_MAIN_THREAD();
  auto& app = Application::shared();
  withDelegate([&](ApplicationDelegate& d) { d.willEnterForeground(app); });
  moveScenes(SceneActivationState::ForegroundInactive, false, kSceneWillEnterForegroundNotification);
  post(kApplicationWillEnterForegroundNotification);
  // Set last, so willEnterForeground still reads the earlier state.
  app.setState(ApplicationState::Inactive);
}

void SystemEvents::becomeActive() {
  CHECK_ON_MAIN_THREAD();
  auto& app = Application::shared();
  // Nor comes back from the background without entering the foreground.
  if (app.state() == ApplicationState::Background) enterForeground();
  // Set before didBecomeActive, so the delegate already reads Active.
  app.setState(ApplicationState::Active);
  withDelegate([&](ApplicationDelegate& d) { d.didBecomeActive(app); });
  moveScenes(SceneActivationState::ForegroundActive, false, kSceneDidActivateNotification);
  post(kApplicationDidBecomeActiveNotification);
}

void SystemEvents::terminate() {
  CHECK_ON_MAIN_THREAD();
  auto& app = Application::shared();
  // Terminating changes neither the application state nor any scene.
  withDelegate([&](ApplicationDelegate& d) { d.willTerminate(app); });
  post(kApplicationWillTerminateNotification);
}

void SystemEvents::memoryWarning() {
  CHECK_ON_MAIN_THREAD();
  auto& app = Application::shared();
  withDelegate([&](ApplicationDelegate& d) { d.didReceiveMemoryWarning(app); });
  post(kApplicationDidReceiveMemoryWarningNotification);
}

bool SystemEvents::openURL(const URL& url, const OpenURLOptions& options) {
  CHECK_ON_MAIN_THREAD();
  auto& app = Application::shared();
  bool handled = false;
  // Stays false when there is no ApplicationDelegate to ask.
  withDelegate([&](ApplicationDelegate& d) { handled = d.openURL(app, url, options); });
  return handled;
}

bool SystemEvents::continueUserActivity(const UserActivity& activity, RestorationHandler handler) {
  CHECK_ON_MAIN_THREAD();
  auto& app = Application::shared();
  bool handled = false;
  // Without an ApplicationDelegate, the handler is dropped uncalled and the answer is false.
  withDelegate([&](ApplicationDelegate& d) { handled = d.continueUserActivity(app, activity, std::move(handler)); });
  return handled;
}

std::optional<SceneConfiguration> SystemEvents::configurationForConnecting(const SceneSession& session,
                                                                           const SceneConnectionOptions& options) {
  CHECK_ON_MAIN_THREAD();
  auto& app = Application::shared();
  std::optional<SceneConfiguration> configuration;
  // None when there is no ApplicationDelegate or when it returns none.
  withDelegate([&](ApplicationDelegate& d) { configuration = d.configurationForConnecting(app, session, options); });
  return configuration;
}

}  // namespace platform
