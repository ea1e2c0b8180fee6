/*
 * Attaches a window's root view controller's view as its content, makes the window visible and the
 * application's key window, and moves it between window scenes. Each method first checks that it
 * runs on the main thread. A window and its scene hold each other weakly, and setWindowScene keeps
 * both sides in step.
 */
#include "platform/uikit/Window.h"

#include "platform/dispatch/ThreadChecker.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/WindowScene.h"

namespace platform {

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  CHECK_ON_MAIN_THREAD();
  // Only a loaded view can be on screen, so an unloaded former root's view is left alone rather
  // than asked for.
  if (rootViewController_ && rootViewController_->isViewLoaded()) rootViewController_->view()->removeFromSuperview();
  rootViewController_ = std::move(controller);
  // A null controller leaves the window with no content view.
  if (!rootViewController_) return;
  const auto& content = rootViewController_->view();
  // Sized to the window's bounds so the content fills it; for bounds {0, 0, 320, 480}, the view's
  // frame becomes the same rectangle.
  content->setFrame(bounds());
  addSubview(content);
}

void Window::makeKeyAndVisible() {
  CHECK_ON_MAIN_THREAD();
  setHidden(false);
  // shared_from_this requires the window to be owned by a shared_ptr, as make() provides.
  Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

void Window::setWindowScene(const std::shared_ptr<WindowScene>& scene) {
  CHECK_ON_MAIN_THREAD();
  auto former = windowScene_.lock();
  // Assigning the same scene again returns here, so the window is not removed and re-added, and
  // its place in the scene's join order stays the same.
  if (former == scene) return;
  if (former) former->removeWindow(this);
  windowScene_ = scene;
  if (scene) scene->addWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const { CHECK_ON_MAIN_THREAD(); return Application::shared().keyWindow().get() == this; }

}  // namespace platform
