#include "platform/uikit/ViewController.h"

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

}  // namespace platform
