#pragma once
// UIKit's scene- and window-scene-delegate protocol. A scene holds its
// delegate as a runtime object; the simulated system (SceneEvents) calls
// these on the main thread when the delegate is a SceneDelegate. The
// defaults stand for a delegate that does not implement a callback: nothing
// happens, and a shortcut action's completion is not called. A delegate's
// window, when it has one, is its runtime property "window"
// (a std::shared_ptr<Window>). The main thread is the caller's promise:
// SceneEvents checks it; these defaults do not.
#include <functional>
#include <memory>
#include <vector>

#include "platform/runtime/RuntimeObject.h"
#include "platform/uikit/SceneConnectionOptions.h"
#include "platform/uikit/SceneSession.h"
#include "platform/uikit/UIKitTypes.h"

namespace platform {

class Scene;
class WindowScene;

class SceneDelegate : public RuntimeObject {
public:
  virtual void willConnect(const std::shared_ptr<Scene>& scene, const SceneSession& session,
                           const SceneConnectionOptions& options) {}
  // The contexts are a set: their order carries no meaning.
  virtual void openURLContexts(const std::shared_ptr<Scene>& scene, const std::vector<URLContext>& contexts) {}
  virtual void continueUserActivity(const std::shared_ptr<Scene>& scene, const UserActivity& activity) {}
  virtual void performActionForShortcutItem(const std::shared_ptr<WindowScene>& scene, const ShortcutItem& item,
                                            std::function<void(bool)> completion) {}
};

}  // namespace platform
