#pragma once
// A SwiftUI view that shows one React Native module through a
// ReactNativeViewController, for hosts built on SwiftUI. While it is
// installed it calls its environment's dismiss action on every
// "popToNative" notification from any sender, on the posting thread (it
// ignores "animated"); the controller inside it pops whatever navigation
// controller it finds itself in, as every ReactNativeViewController does.
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/swiftui/ContentView.h"

namespace tessaly {

class ReactNativeView : public platform::swiftui::ContentView {
public:
  // Pass empty objects for no properties and no launch options.
  ReactNativeView(std::string moduleName, platform::Json initialProps, platform::Json launchOptions)
      : moduleName_(std::move(moduleName)),
        initialProps_(std::move(initialProps)),
        launchOptions_(std::move(launchOptions)) {}

  void environmentDidChange(const platform::swiftui::EnvironmentValues& environment) override {
    dismiss_ = environment.dismiss;
  }
  platform::swiftui::Body body() const override;

  const std::string& moduleName() const { return moduleName_; }

private:
  platform::swiftui::DismissAction dismiss_;
  const std::string moduleName_;
  const std::optional<platform::Json> initialProps_ = platform::Json::object();
  const std::optional<platform::Json> launchOptions_ = platform::Json::object();
};

}  // namespace tessaly
