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

  const std::shared_ptr<View>& view();
  void setView(std::shared_ptr<View> view) { CHECK_ON_MAIN_THREAD(); view_ = std::move(view); }
  bool isViewLoaded() const { CHECK_ON_MAIN_THREAD(); return view_ != nullptr; }

  // The controller presented over this one, and the one this one was
  // presented by (held weakly). present() replaces an earlier presented one.
  const std::shared_ptr<ViewController>& presentedViewController() const { CHECK_ON_MAIN_THREAD(); return presented_; }
  std::shared_ptr<ViewController> presentingViewController() const {
    CHECK_ON_MAIN_THREAD();
    return presenting_.lock();
  }
  void present(std::shared_ptr<ViewController> controller);
  void dismissPresented();

  // Orientation updates: how often this controller was told that its
  // supported orientations may have changed, and how often any code asked
  // the system to rotate to the device's orientation.
  void setNeedsUpdateOfSupportedInterfaceOrientations() { CHECK_ON_MAIN_THREAD(); ++orientationUpdateRequests_; }
  int orientationUpdateRequests() const { CHECK_ON_MAIN_THREAD(); return orientationUpdateRequests_; }
  static void attemptRotationToDeviceOrientation();
  static int rotationAttempts();
  // The nearest navigation controller that holds this controller or one of
  // its parents; none outside any navigation controller.
  std::shared_ptr<NavigationController> navigationController() const;
  std::shared_ptr<ViewController> parent() const { CHECK_ON_MAIN_THREAD(); return parent_.lock(); }
  const std::vector<std::shared_ptr<ViewController>>& children() const { CHECK_ON_MAIN_THREAD(); return children_; }
  // Makes `child` a child controller (its view is not placed anywhere).
  void addChild(const std::shared_ptr<ViewController>& child);
  void removeFromParent();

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
