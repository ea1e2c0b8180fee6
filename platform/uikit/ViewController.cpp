/*
 * Loads a controller's view lazily and keeps the presentation and parent links, with each strong
 * link down paired with a weak link back up.
 */
#include "platform/uikit/ViewController.h"

#include <atomic>
#include <algorithm>

#include "platform/dispatch/ThreadChecker.h"

namespace platform {

const std::shared_ptr<View>& ViewController::view() {
  CHECK_ON_MAIN_THREAD();
  // loading_ blocks a nested view() call made during loadView; that call returns the view as it
  // stands, possibly null.
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    // A loadView that sets no view still yields a plain one.
    if (!view_) view_ = View::make();
    loading_ = false;
    // Runs after loading_ is cleared, and only when a view was just made.
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() { view_ = View::make(); }

void ViewController::present(std::shared_ptr<ViewController> controller) {
  CHECK_ON_MAIN_THREAD();
  // Clears the replaced controller's back link, so it no longer reports this one as its presenter.
  if (presented_) presented_->presenting_.reset();
  presented_ = std::move(controller);
  if (presented_) presented_->presenting_ = weak_from_this();
}

void ViewController::dismissPresented() {
  CHECK_ON_MAIN_THREAD();
  if (presented_) presented_->presenting_.reset();
  presented_ = nullptr;
}

namespace {
std::atomic<int>& rotationAttemptCount() {
  // One counter shared by all controllers.
  static std::atomic<int> count{0};
  return count;
}
}  // namespace

void ViewController::attemptRotationToDeviceOrientation() { CHECK_ON_MAIN_THREAD(); ++rotationAttemptCount(); }
int ViewController::rotationAttempts() { CHECK_ON_MAIN_THREAD(); return rotationAttemptCount().load(); }
std::shared_ptr<NavigationController> ViewController::navigationController() const {
  CHECK_ON_MAIN_THREAD();
  if (auto navigation = navigationController_.lock()) return navigation;
  // Asks each parent in turn until one has a navigation controller link.
  if (auto parent = parent_.lock()) return parent->navigationController();
  return nullptr;
}

void ViewController::addChild(const std::shared_ptr<ViewController>& child) {
  CHECK_ON_MAIN_THREAD();
  if (!child || child.get() == this) return;
  child->removeFromParent();
  child->parent_ = weak_from_this();
  children_.push_back(child);
}

void ViewController::removeFromParent() {
  CHECK_ON_MAIN_THREAD();
  auto parent = parent_.lock();
  parent_.reset();
  if (!parent) return;
  std::erase_if(parent->children_, [this](const std::shared_ptr<ViewController>& c) { return c.get() == this; });
}

}  // namespace platform
