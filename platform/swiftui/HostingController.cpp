/*
 * Installs the SwiftUI view when the controller's view loads, and removes the body's notification
 * observers when the controller is destroyed.
 */
#include "platform/swiftui/HostingController.h"

namespace platform::swiftui {

HostingController::~HostingController() {
  for (const auto& receiver : receivers_) NotificationCenter::defaultCenter().removeObserver(receiver);
}

void HostingController::loadView() {
  // Held weakly: a dismiss action that the view keeps after the controller is gone finds no state
  // and does nothing.
  std::weak_ptr<Dismissal> dismissal = dismissal_;
  rootView_->environmentDidChange(EnvironmentValues{DismissAction([dismissal] {
    auto state = dismissal.lock();
    if (!state) return;
    ++state->count;
    if (state->onDismiss) state->onDismiss();
  })});
  Body body = rootView_->body();
  representable_ = std::move(body.content);
  auto content = View::make();
  if (representable_) {
    hosted_ = representable_->makeViewController();
    // A representable that makes no controller leaves the content view empty and never gets an
    // update.
    if (hosted_) {
      addChild(hosted_);
      content->addSubview(hosted_->view());
      representable_->updateViewController(*hosted_);
    }
  }
  setView(std::move(content));
  for (auto& receiver : body.receivers) {
    receivers_.push_back(NotificationCenter::defaultCenter().addObserver(
        receiver.name, nullptr, DeliveryQueue::PostingThread, std::move(receiver.action)));
  }
}

}  // namespace platform::swiftui
