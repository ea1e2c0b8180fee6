#pragma once
// Internal: the SwiftUI wrapper that makes a new ReactNativeViewController
// from its three fields, and leaves the controller alone on updates.
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/swiftui/ViewControllerRepresentable.h"

namespace tessaly {

class ReactNativeViewRepresentable : public platform::swiftui::ViewControllerRepresentable {
public:
  ReactNativeViewRepresentable(std::string moduleName, std::optional<platform::Json> initialProps,
                               std::optional<platform::Json> launchOptions)
      : moduleName_(std::move(moduleName)),
        initialProps_(std::move(initialProps)),
        launchOptions_(std::move(launchOptions)) {}

  std::shared_ptr<platform::ViewController> makeViewController() override;
  void updateViewController(platform::ViewController&) override {}

private:
  const std::string moduleName_;
  const std::optional<platform::Json> initialProps_;
  const std::optional<platform::Json> launchOptions_;
};

}  // namespace tessaly
