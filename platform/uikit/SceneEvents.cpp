/*
 * Drives scene connection, disconnection and activation for the simulated system. connect makes
 * the scene, lists it, gives it a delegate and walks it to the application's state; disconnect
 * walks it down to Unattached and then unlists it. Activation changes go one lifecycle step at a
 * time through stepUp and stepDown, each posting the notification for its step with the scene's
 * address as object. URL, activity and shortcut events go to the scene's delegate only when that
 * delegate is a SceneDelegate.
 */
#include "platform/uikit/SceneEvents.h"

#include <atomic>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/SceneDelegate.h"
#include "platform/uikit/SystemEvents.h"
#include "platform/uikit/UIKitNotifications.h"

namespace platform {
namespace {

std::shared_ptr<SceneDelegate> sceneDelegate(const std::shared_ptr<Scene>& scene) {
  // A delegate of any other class, or none, gives null, and the forwarders then do nothing.
  return scene ? std::dynamic_pointer_cast<SceneDelegate>(scene->delegate()) : nullptr;
}

// The address is the identity that Scene::connectedScene maps back to the scene.
void postAbout(const Scene& scene, const char* name) {
  NotificationCenter::defaultCenter().post(name, &scene);
}

void stepUp(Scene& scene) {
  switch (scene.activationState()) {
    // Unattached and Background both go straight to ForegroundInactive, and will-enter-foreground
    // is posted before the state changes.
    case SceneActivationState::Unattached:
    case SceneActivationState::Background:
      postAbout(scene, kSceneWillEnterForegroundNotification);
      scene.setActivationState(SceneActivationState::ForegroundInactive);
      break;
    case SceneActivationState::ForegroundInactive:
      // Did-activate is posted after the change, so observers see ForegroundActive.
      scene.setActivationState(SceneActivationState::ForegroundActive);
      postAbout(scene, kSceneDidActivateNotification);
      break;
    case SceneActivationState::ForegroundActive: break;
  }
}

void stepDown(Scene& scene, SceneActivationState target) {
  switch (scene.activationState()) {
    case SceneActivationState::ForegroundActive:
      postAbout(scene, kSceneWillDeactivateNotification);
      scene.setActivationState(SceneActivationState::ForegroundInactive);
      break;
    case SceneActivationState::ForegroundInactive:
      // Did-enter-background is posted after the change, while will-deactivate above is posted
      // before it.
      scene.setActivationState(SceneActivationState::Background);
      postAbout(scene, kSceneDidEnterBackgroundNotification);
      break;
    case SceneActivationState::Background:
      // The loop calls this from Background only while the target ranks lower, so `target` is then
      // Unattached and did-disconnect follows the change.
      scene.setActivationState(target);
      postAbout(scene, kSceneDidDisconnectNotification);
      break;
    case SceneActivationState::Unattached: break;
  }
}

std::string nextSessionIdentifier() {
  // Atomic, so identifiers stay distinct across threads: session-1, session-2 and so on, none
  // reused in the process.
  static std::atomic<int> next{1};
  return "session-" + std::to_string(next++);
}

}  // namespace

std::shared_ptr<Scene> SceneEvents::connect(const SceneConnectionRequest& request) {
  CHECK_ON_MAIN_THREAD();
  auto& app = Application::shared();
  SceneSession session{nextSessionIdentifier(), request.role};
  std::optional<std::string> delegateClass = request.delegateClassName;
  // A class name in the request wins; otherwise the application delegate's configuration is asked,
  // and without an answer the scene has no delegate.
  if (!delegateClass) {
    if (auto configuration = SystemEvents::configurationForConnecting(session, request.options)) {
      delegateClass = configuration->delegateClassName;
    }
  }

  std::shared_ptr<Scene> scene = request.kind == SceneKind::Window ? std::make_shared<WindowScene>(session)
                                                                   : std::make_shared<Scene>(session);
  // The scene is listed before its delegate runs or any notification is posted, so observers find
  // it through connectedScene.
  Scene::addConnectedScene(scene);
  if (delegateClass) {
    // An unknown class name leaves the scene without a delegate; it still connects and posts its
    // notifications.
    if (auto cls = ClassRegistry::lookup(*delegateClass)) scene->setDelegate(cls->makeInstance());
  }
  NotificationCenter::defaultCenter().post(kSceneWillConnectNotification, scene.get());
  if (auto delegate = sceneDelegate(scene)) delegate->willConnect(scene, scene->session(), request.options);
  // In an active or inactive application a new scene goes from Unattached to ForegroundInactive,
  // posting will-enter-foreground, then to ForegroundActive, posting did-activate.
  setActivationState(scene, app.state() == ApplicationState::Background ? SceneActivationState::Background
                                                                         : SceneActivationState::ForegroundActive);
  return scene;
}

void SceneEvents::disconnect(const std::shared_ptr<Scene>& scene) {
  CHECK_ON_MAIN_THREAD();
  if (!scene) return;
  // From ForegroundActive this posts will-deactivate, did-enter-background and did-disconnect in
  // turn; the scene is unlisted only afterwards, so those observers still find it.
  setActivationState(scene, SceneActivationState::Unattached);
  Scene::removeConnectedScene(scene.get());
}

void SceneEvents::setActivationState(const std::shared_ptr<Scene>& scene, SceneActivationState state) {
  CHECK_ON_MAIN_THREAD();
  if (!scene) return;
  // Unattached -> Background is no step of its own: the scene enters the
  // foreground on its way only when it goes there.
  if (scene->activationState() == SceneActivationState::Unattached && state == SceneActivationState::Background) {
    scene->setActivationState(state);
    postAbout(*scene, kSceneDidEnterBackgroundNotification);
    return;
  }
  while (lifecycleRank(scene->activationState()) < lifecycleRank(state)) stepUp(*scene);
  while (lifecycleRank(scene->activationState()) > lifecycleRank(state)) stepDown(*scene, state);
}

void SceneEvents::openURLContexts(const std::shared_ptr<Scene>& scene, const std::vector<URLContext>& contexts) {
  CHECK_ON_MAIN_THREAD();
  if (auto delegate = sceneDelegate(scene)) delegate->openURLContexts(scene, contexts);
}

void SceneEvents::continueUserActivity(const std::shared_ptr<Scene>& scene, const UserActivity& activity) {
  CHECK_ON_MAIN_THREAD();
  if (auto delegate = sceneDelegate(scene)) delegate->continueUserActivity(scene, activity);
}

void SceneEvents::performShortcutAction(const std::shared_ptr<WindowScene>& scene, const ShortcutItem& item,
                                        std::function<void(bool)> completion) {
  CHECK_ON_MAIN_THREAD();
  // Without a SceneDelegate the completion is dropped and never called.
  if (auto delegate = sceneDelegate(scene)) delegate->performActionForShortcutItem(scene, item, std::move(completion));
}

}  // namespace platform
