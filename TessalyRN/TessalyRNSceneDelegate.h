#pragma once
// The framework's scene delegate, registered in the runtime under exactly
// "TessalyRNSceneDelegate" so that a scene configuration or manifest can name
// it. It attaches the application delegate's React Native window to its
// window scene (a new, empty window when that delegate is not a
// TessalyRNAppDelegate or has none) and passes links, user activities and
// shortcut items to the TessalyRNAppDelegate; with any other application
// delegate they are dropped and a shortcut is answered with false. The
// takeover observer, installed once by the launch, gives every application
// scene that connects with another delegate a TessalyRNSceneDelegate in its
// place and hides its other windows. The window is also the runtime property
// "window". Main thread only.
#include <memory>

#include "TessalyRN/TessalyRNAppDelegate.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/SceneDelegate.h"
#include "platform/uikit/WindowScene.h"

namespace tessaly {

class TessalyRNSceneDelegate final : public platform::SceneDelegate {
public:
  TessalyRNSceneDelegate() = default;

  MAIN_THREAD_ONLY void willConnect(const std::shared_ptr<platform::Scene>& scene, const platform::SceneSession& session,
                   const platform::SceneConnectionOptions& options) override;
  MAIN_THREAD_ONLY void openURLContexts(const std::shared_ptr<platform::Scene>& scene,
                       const std::vector<platform::URLContext>& contexts) override;
  MAIN_THREAD_ONLY void continueUserActivity(const std::shared_ptr<platform::Scene>& scene,
                            const platform::UserActivity& activity) override;
  MAIN_THREAD_ONLY void performActionForShortcutItem(const std::shared_ptr<platform::WindowScene>& scene,
                                    const platform::ShortcutItem& item,
                                    std::function<void(bool)> completion) override;

  // Adds the observer of UIScene's will-connect notification (main operation
  // queue), replacing the token of an earlier one. Called by the launch.
  MAIN_THREAD_ONLY static void installTakeoverObserver();
  MAIN_THREAD_ONLY static void takeOverScene(const platform::Notification& notification);

  MAIN_THREAD_ONLY void attachWindow(const std::shared_ptr<platform::WindowScene>& scene);

  // The application's delegate when it is a TessalyRNAppDelegate, looked up
  // anew at every use.
  MAIN_THREAD_ONLY static std::shared_ptr<TessalyRNAppDelegate> currentAppDelegate();
  // The open-in-place key always; source application and annotation only
  // when the context carries them.
  MAIN_THREAD_ONLY static platform::OpenURLOptions openURLOptions(const platform::URLContextOptions& options);

  MAIN_THREAD_ONLY const std::shared_ptr<platform::Window>& window() const { CHECK_ON_MAIN_THREAD(); return window_; }
  MAIN_THREAD_ONLY void setValueForKey(const std::string& key, std::any value) override;
  MAIN_THREAD_ONLY std::any valueForKey(const std::string& key) const override;
  // Any thread: a fixed text.
  std::string description() const override;

private:
  std::shared_ptr<platform::Window> window_;
};

}  // namespace tessaly
