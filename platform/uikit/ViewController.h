#pragma once
// A UIKit view controller: it owns one view, made by loadView() on first
// access (a plain view unless a subclass or setView() gives another), after
// which viewDidLoad() runs once. A controller pushed onto a navigation
// controller, or made a child of one that is, answers that navigation
// controller (held weakly) until it is popped or removed. Main thread only.
#include <memory>
#include <vector>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/runtime/RuntimeObject.h"
#include "platform/uikit/View.h"

namespace platform {

class NavigationController;

class ViewController : public RuntimeObject, public std::enable_shared_from_this<ViewController> {
public:
  ViewController() = default;

  MAIN_THREAD_ONLY const std::shared_ptr<View>& view();
  MAIN_THREAD_ONLY void setView(std::shared_ptr<View> view) { CHECK_ON_MAIN_THREAD(); view_ = std::move(view); }
  MAIN_THREAD_ONLY bool isViewLoaded() const { CHECK_ON_MAIN_THREAD(); return view_ != nullptr; }

  // The controller presented over this one, and the one this one was
  // presented by (held weakly). present() replaces an earlier presented one.
  MAIN_THREAD_ONLY const std::shared_ptr<ViewController>& presentedViewController() const { CHECK_ON_MAIN_THREAD(); return presented_; }
  MAIN_THREAD_ONLY std::shared_ptr<ViewController> presentingViewController() const {
    CHECK_ON_MAIN_THREAD();
    return presenting_.lock();
  }
  MAIN_THREAD_ONLY void present(std::shared_ptr<ViewController> controller);
  MAIN_THREAD_ONLY void dismissPresented();

  // Orientation updates: how often this controller was told that its
  // supported orientations may have changed, and how often any code asked
  // the system to rotate to the device's orientation.
  MAIN_THREAD_ONLY void setNeedsUpdateOfSupportedInterfaceOrientations() { CHECK_ON_MAIN_THREAD(); ++orientationUpdateRequests_; }
  MAIN_THREAD_ONLY int orientationUpdateRequests() const { CHECK_ON_MAIN_THREAD(); return orientationUpdateRequests_; }
  MAIN_THREAD_ONLY static void attemptRotationToDeviceOrientation();
  MAIN_THREAD_ONLY static int rotationAttempts();
  // The nearest navigation controller that holds this controller or one of
  // its parents; none outside any navigation controller.
  MAIN_THREAD_ONLY std::shared_ptr<NavigationController> navigationController() const;
  MAIN_THREAD_ONLY std::shared_ptr<ViewController> parent() const { CHECK_ON_MAIN_THREAD(); return parent_.lock(); }
  MAIN_THREAD_ONLY const std::vector<std::shared_ptr<ViewController>>& children() const { CHECK_ON_MAIN_THREAD(); return children_; }
  // Makes `child` a child controller (its view is not placed anywhere).
  MAIN_THREAD_ONLY void addChild(const std::shared_ptr<ViewController>& child);
  MAIN_THREAD_ONLY void removeFromParent();

protected:
  virtual void loadView();
  virtual void viewDidLoad() {}

private:
  friend class NavigationController;

  std::shared_ptr<View> view_;
  bool loading_ = false;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  int orientationUpdateRequests_ = 0;
  std::weak_ptr<NavigationController> navigationController_;
  std::weak_ptr<ViewController> parent_;
  std::vector<std::shared_ptr<ViewController>> children_;
};

}  // namespace platform
