// Taking over application scenes that connect with another scene delegate
// (for example one that the host's scene manifest names).
#include "TessalyRN/Log.h"
#include "TessalyRN/TessalyRNSceneDelegate.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/uikit/UIKitNotifications.h"
#include "platform/uikit/Window.h"

namespace tessaly {
namespace {

platform::NotificationObserver& takeoverObserver() {
  static auto* token = new platform::NotificationObserver;
  return *token;
}

}  // namespace

void TessalyRNSceneDelegate::installTakeoverObserver() {
  CHECK_ON_MAIN_THREAD();
  // Never removed: the takeover lasts for the rest of the process.
  takeoverObserver() = platform::NotificationCenter::defaultCenter().addObserver(
      platform::kSceneWillConnectNotification, nullptr, platform::DeliveryQueue::MainQueue,
      [](const platform::Notification& notification) {
        platform::assertMainThread();
        takeOverScene(notification);
      });
}

void TessalyRNSceneDelegate::takeOverScene(const platform::Notification& notification) {
  CHECK_ON_MAIN_THREAD();
  auto scene = std::dynamic_pointer_cast<platform::WindowScene>(platform::Scene::connectedScene(notification.object));
  if (!scene) return;
  // External displays and other roles keep their own delegates.
  if (scene->session().role != platform::SceneSessionRole::WindowApplication) return;
  const auto& former = scene->delegate();
  if (std::dynamic_pointer_cast<TessalyRNSceneDelegate>(former)) return;

  log("scene connected with " + (former ? former->description() : std::string("(null)")) + ": RN takes it over");
  auto delegate = std::make_shared<TessalyRNSceneDelegate>();
  scene->setDelegate(delegate);  // the scene is its only owner
  delegate->attachWindow(scene);
  for (const auto& window : scene->windows()) {
    if (window != delegate->window()) window->setHidden(true);
  }
}

}  // namespace tessaly
