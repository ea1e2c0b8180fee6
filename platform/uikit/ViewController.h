#pragma once
// A UIKit view controller: it owns one view, made by loadView() on first
// access (a plain view unless a subclass or setView() gives another), after
// which viewDidLoad() runs once. Main thread only.
#include <memory>

#include "platform/runtime/RuntimeObject.h"
#include "platform/uikit/View.h"

namespace platform {

class ViewController : public RuntimeObject, public std::enable_shared_from_this<ViewController> {
public:
  ViewController() = default;

  const std::shared_ptr<View>& view();
  void setView(std::shared_ptr<View> view) { view_ = std::move(view); }
  bool isViewLoaded() const { return view_ != nullptr; }

protected:
  virtual void loadView();
  virtual void viewDidLoad() {}

private:
  std::shared_ptr<View> view_;
  bool loading_ = false;
};

}  // namespace platform
