#pragma once
// A UIKit window: a view that starts hidden, shows its root view
// controller's view (filling its bounds), and becomes the application's key
// window through makeKeyAndVisible(). The application lists the windows that
// were made visible, weakly. A window may belong to a window scene (held
// weakly; see WindowScene.h). Main thread only.
#include <memory>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

namespace platform {

class WindowScene;

class Window : public View {
public:
  explicit Window(Rect frame = {}) : View(frame) { setHidden(true); }
  MAIN_THREAD_ONLY static std::shared_ptr<Window> make(Rect frame = {}) {
    CHECK_ON_MAIN_THREAD();
    return std::make_shared<Window>(frame);
  }

  MAIN_THREAD_ONLY const std::shared_ptr<ViewController>& rootViewController() const {
    CHECK_ON_MAIN_THREAD();
    return rootViewController_;
  }
  // Replaces the root view controller; its view becomes the window's only
  // content view.
  MAIN_THREAD_ONLY void setRootViewController(std::shared_ptr<ViewController> controller);

  MAIN_THREAD_ONLY void makeKeyAndVisible();
  MAIN_THREAD_ONLY bool isKeyWindow() const;

  MAIN_THREAD_ONLY std::shared_ptr<WindowScene> windowScene() const { CHECK_ON_MAIN_THREAD(); return windowScene_.lock(); }
  // Moves the window into `scene` (out of its former one); none leaves it
  // without a scene.
  MAIN_THREAD_ONLY void setWindowScene(const std::shared_ptr<WindowScene>& scene);

private:
  std::weak_ptr<WindowScene> windowScene_;
  std::shared_ptr<ViewController> rootViewController_;
};

}  // namespace platform
