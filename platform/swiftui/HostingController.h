#pragma once
// A UIKit controller that shows one SwiftUI view, as a presentation would.
// When its view loads it hands the SwiftUI view an environment whose
// dismiss action ends this presentation, asks for the body, makes the
// wrapped controller (a child of this one, so it finds the navigation
// controller this one is in), updates it once, and starts the body's
// notification receivers. Dismissal is recorded (count and observer) and may
// come from any thread; the rest: Main thread only. Releasing the
// controller stops its receivers.
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/swiftui/ContentView.h"
#include "platform/uikit/ViewController.h"

namespace platform::swiftui {

class HostingController : public ViewController {
public:
  // `onDismiss` runs on the dismissing thread for every dismissal.
  explicit HostingController(std::shared_ptr<ContentView> rootView, std::function<void()> onDismiss = nullptr)
      : rootView_(std::move(rootView)), dismissal_(std::make_shared<Dismissal>()) {
    dismissal_->onDismiss = std::move(onDismiss);
  }
  ~HostingController() override;

  MAIN_THREAD_ONLY const std::shared_ptr<ContentView>& rootView() const { CHECK_ON_MAIN_THREAD(); return rootView_; }
  // The wrapped controller; none before the view loads.
  MAIN_THREAD_ONLY const std::shared_ptr<ViewController>& hostedController() const { CHECK_ON_MAIN_THREAD(); return hosted_; }
  // Any thread, as dismissal is.
  int dismissCount() const { return dismissal_->count.load(); }

protected:
  void loadView() override;

private:
  // Shared with the dismiss action, which the view may copy anywhere.
  struct Dismissal {
    std::atomic<int> count{0};
    std::function<void()> onDismiss;  // set once, before the view loads
  };

  const std::shared_ptr<ContentView> rootView_;
  const std::shared_ptr<Dismissal> dismissal_;
  std::shared_ptr<ViewControllerRepresentable> representable_;
  std::shared_ptr<ViewController> hosted_;
  std::vector<NotificationObserver> receivers_;
};

}  // namespace platform::swiftui
