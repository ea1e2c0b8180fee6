#include "platform/uikit/ViewController.h"

#include <atomic>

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

}  // namespace platform
