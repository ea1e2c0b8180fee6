#pragma once
// SwiftUI's environment values, as far as hosted views need them: the
// dismiss action of the presentation that shows a view. A view reads its
// environment when its host installs it (see HostingController). Calling a
// dismiss action with no presentation does nothing.
#include <functional>

namespace platform::swiftui {

class DismissAction {
public:
  DismissAction() = default;
  explicit DismissAction(std::function<void()> action) : action_(std::move(action)) {}
  void operator()() const {
    if (action_) action_();
  }

private:
  std::function<void()> action_;
};

struct EnvironmentValues {
  DismissAction dismiss;
};

}  // namespace platform::swiftui
