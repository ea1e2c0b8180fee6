#pragma once
// A SwiftUI view as a hosting controller shows it: its body is a wrapped
// view controller with the view's notification receivers (SwiftUI's
// onReceive of a notification-center publisher). Environment values reach
// the view through environmentDidChange() before its body is asked for.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/swiftui/Environment.h"
#include "platform/swiftui/ViewControllerRepresentable.h"

namespace platform::swiftui {

// Runs `action` for every notification of `name` from any sender, on the
// posting thread, for as long as the view is installed.
struct NotificationReceiver {
  std::string name;
  std::function<void(const Notification&)> action;
};

struct Body {
  std::shared_ptr<ViewControllerRepresentable> content;
  std::vector<NotificationReceiver> receivers;
};

class ContentView {
public:
  virtual ~ContentView() = default;
  virtual void environmentDidChange(const EnvironmentValues& environment) {}
  virtual Body body() const = 0;
};

}  // namespace platform::swiftui
