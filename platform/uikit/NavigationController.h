#pragma once
// A UIKit navigation controller: a stack of view controllers, the first one
// its root. Pushing a controller makes it the top one and loads its view;
// popping removes the top one (never the root) and answers it. Each push and
// pop is recorded with its animated flag, on the instance, in order. Its view
// carries the interactive pop gesture recogniser (a screen-edge pan) that
// navigation back gestures use; other recognisers may be added beside it.
// The stack holds its controllers strongly; they hold it weakly. Main thread
// only, like UIKit; no locks.
#include <memory>
#include <vector>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/CallRecorder.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/ViewController.h"

namespace platform {

struct NavigationTransition {
  enum class Kind { Push, Pop };
  Kind kind = Kind::Push;
  // The pushed or popped one, weakly: a record never keeps a screen alive.
  std::weak_ptr<ViewController> controller;
  bool animated = false;
};

enum class Animated { No, Yes };

class NavigationController : public ViewController {
public:
  MAIN_THREAD_ONLY static std::shared_ptr<NavigationController> make(std::shared_ptr<ViewController> root = nullptr);

  MAIN_THREAD_ONLY const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { CHECK_ON_MAIN_THREAD(); return stack_; }
  MAIN_THREAD_ONLY std::shared_ptr<ViewController> topViewController() const;

  MAIN_THREAD_ONLY void pushViewController(const std::shared_ptr<ViewController>& controller, Animated animated);
  // None when only the root (or nothing) is left.
  MAIN_THREAD_ONLY std::shared_ptr<ViewController> popViewController(Animated animated);

  MAIN_THREAD_ONLY const std::shared_ptr<GestureRecognizer>& interactivePopGestureRecognizer() const {
    CHECK_ON_MAIN_THREAD();
    return interactivePop_;
  }

  MAIN_THREAD_ONLY CallRecorder<NavigationTransition>& transitions() { CHECK_ON_MAIN_THREAD(); return transitions_; }

protected:
  void loadView() override;

private:
  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<GestureRecognizer> interactivePop_ = std::make_shared<ScreenEdgePanGestureRecognizer>();
  CallRecorder<NavigationTransition> transitions_;
};

}  // namespace platform
