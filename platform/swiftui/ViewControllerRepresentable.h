#pragma once
// A SwiftUI view that wraps a UIKit view controller: SwiftUI asks it for the
// controller once, when the view is installed, and tells it to update the
// controller afterwards, both on the main thread. The interface has no code:
// the thread is its caller's promise (HostingController, whose entries are
// checked).
#include <memory>

#include "platform/uikit/ViewController.h"

namespace platform::swiftui {

class ViewControllerRepresentable {
public:
  virtual ~ViewControllerRepresentable() = default;
  virtual std::shared_ptr<ViewController> makeViewController() = 0;
  virtual void updateViewController(ViewController& controller) = 0;
};

}  // namespace platform::swiftui
