#pragma once
// The simulated system's side of scenes: what the phone does when a scene
// connects and while it runs, for tests and the scenario runner. Main thread
// only (checked).
//
// connect(request), in this order:
//   1. The delegate class: the request's own (the host's scene manifest, or
//      a session restored with its configuration) when it names one, else
//      the application delegate's scene configuration, else none.
//   2. A new scene for a new session of the role (a WindowScene, unless the
//      request asks for another kind), Unattached, added to the connected
//      scenes; an instance of the delegate class, when it can be made,
//      becomes the scene's delegate.
//   3. UISceneWillConnectNotification is posted with the scene as object:
//      observers on the main operation queue run when the caller next pumps
//      the main queue, after the delegate's own callback.
//   4. The delegate's willConnect (when it is a SceneDelegate).
//   5. The scene moves to ForegroundActive, or to Background when the
//      application is in the background, by setActivationState.
// setActivationState(scene, state) moves a scene as the phone does, one step
// at a time, each step posting its notification with the scene as object on
// the default notification center:
//   ForegroundActive -> ForegroundInactive: UISceneWillDeactivateNotification,
//       posted while the scene is still active;
//   ForegroundInactive -> Background: UISceneDidEnterBackgroundNotification,
//       posted once it is in the background;
//   Background or Unattached -> ForegroundInactive:
//       UISceneWillEnterForegroundNotification, posted before the change;
//   ForegroundInactive -> ForegroundActive: UISceneDidActivateNotification,
//       posted once it is active;
//   Background -> Unattached: UISceneDidDisconnectNotification.
// So a scene that leaves from active always deactivates first, and one that
// comes back from the background enters the foreground first. A scene
// already in `state` posts nothing; disconnect(scene) moves it to Unattached
// this way before removing it from the connected scenes.
// openURLContexts, continueUserActivity and performShortcutAction call the
// scene's current delegate when it is a SceneDelegate; without one, nothing
// happens (a shortcut's completion is not called).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/uikit/SceneConnectionOptions.h"
#include "platform/uikit/SceneSession.h"
#include "platform/uikit/WindowScene.h"

namespace platform {

enum class SceneKind { Window, Plain };

struct SceneConnectionRequest {
  SceneSessionRole role = SceneSessionRole::WindowApplication;
  std::optional<std::string> delegateClassName;
  SceneConnectionOptions options;
  SceneKind kind = SceneKind::Window;
};

class SceneEvents {
public:
  MAIN_THREAD_ONLY static std::shared_ptr<Scene> connect(const SceneConnectionRequest& request);
  MAIN_THREAD_ONLY static void disconnect(const std::shared_ptr<Scene>& scene);
  MAIN_THREAD_ONLY static void setActivationState(const std::shared_ptr<Scene>& scene, SceneActivationState state);

  MAIN_THREAD_ONLY static void openURLContexts(const std::shared_ptr<Scene>& scene, const std::vector<URLContext>& contexts);
  MAIN_THREAD_ONLY static void continueUserActivity(const std::shared_ptr<Scene>& scene, const UserActivity& activity);
  MAIN_THREAD_ONLY static void performShortcutAction(const std::shared_ptr<WindowScene>& scene, const ShortcutItem& item,
                                    std::function<void(bool)> completion);
};

}  // namespace platform
