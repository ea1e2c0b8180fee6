#include "platform/uikit/ViewController.h"

#include <atomic>
#include <algorithm>

namespace platform {

const std::shared_ptr<View>& ViewController::view() {
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    if (!view_) view_ = View::make();
    loading_ = false;
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() { view_ = View::make(); }

void ViewController::present(std::shared_ptr<ViewController> controller) {
  if (presented_) presented_->presenting_.reset();
  presented_ = std::move(controller);
  if (presented_) presented_->presenting_ = weak_from_this();
}

void ViewController::dismissPresented() {
  if (presented_) presented_->presenting_.reset();
  presented_ = nullptr;
}

namespace {
std::atomic<int>& rotationAttemptCount() {
  static std::atomic<int> count{0};
  return count;
}
}  // namespace

void ViewController::attemptRotationToDeviceOrientation() { ++rotationAttemptCount(); }
int ViewController::rotationAttempts() { return rotationAttemptCount().load(); }
std::shared_ptr<NavigationController> ViewController::navigationController() const {
  if (auto navigation = navigationController_.lock()) return navigation;
  if (auto parent = parent_.lock()) return parent->navigationController();
  return nullptr;
}

void ViewController::addChild(const std::shared_ptr<ViewController>& child) {
  if (!child || child.get() == this) return;
  child->removeFromParent();
  child->parent_ = weak_from_this();
  children_.push_back(child);
}

void ViewController::removeFromParent() {
  auto parent = parent_.lock();
  parent_.reset();
  if (!parent) return;
  std::erase_if(parent->children_, [this](const std::shared_ptr<ViewController>& c) { return c.get() == this; });
}

}  // namespace platform
