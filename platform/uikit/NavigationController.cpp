/*
 * Keeps the stack, the weak back-references and the transition record in step: a push or pop
 * changes all three together.
 */
#include "platform/uikit/NavigationController.h"

#include "platform/dispatch/ThreadChecker.h"

namespace platform {

std::shared_ptr<NavigationController> NavigationController::make(std::shared_ptr<ViewController> root) {
  CHECK_ON_MAIN_THREAD();
  auto navigation = std::make_shared<NavigationController>();
  // The root goes in as an ordinary unanimated push, so the record starts with a Push even for a
  // new controller.
  if (root) navigation->pushViewController(root, Animated::No);
  return navigation;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  CHECK_ON_MAIN_THREAD();
  return stack_.empty() ? nullptr : stack_.back();
}

void NavigationController::loadView() {
  auto content = View::make();
  content->addGestureRecognizer(interactivePop_);
  setView(std::move(content));
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, Animated animated) {
  CHECK_ON_MAIN_THREAD();
  // A null controller or the controller itself is ignored, and nothing is recorded.
  if (!controller || controller.get() == this) return;
  // A controller in another stack, or in this one, is removed there first, so it appears in at
  // most one stack, once; pushing one already here moves it to the top.
  if (auto previous = controller->navigationController_.lock()) {
    std::erase(previous->stack_, controller);
  }
  // shared_from_this needs this controller to be shared-owned, as make() provides.
  controller->navigationController_ = std::static_pointer_cast<NavigationController>(shared_from_this());
  stack_.push_back(controller);
  controller->view();
  transitions_.record({NavigationTransition::Kind::Push, controller, animated == Animated::Yes});
}

std::shared_ptr<ViewController> NavigationController::popViewController(Animated animated) {
  CHECK_ON_MAIN_THREAD();
  // With the root alone or an empty stack, nothing is popped or recorded.
  if (stack_.size() <= 1) return nullptr;
  auto popped = stack_.back();
  stack_.pop_back();
  // Clearing the weak back-reference keeps a later push from erasing the controller from this
  // stack again.
  popped->navigationController_.reset();
  transitions_.record({NavigationTransition::Kind::Pop, popped, animated == Animated::Yes});
  return popped;
}

}  // namespace platform
