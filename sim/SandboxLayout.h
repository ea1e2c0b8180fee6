#pragma once
// Lays out the device that a launch runs on: the main bundle (identifier,
// version, the "BootSplashBackground" colour), the framework bundle (its
// JavaScript bundle, a few fonts, the event host setting) and the app-group
// containers. Existing files are kept, so a relaunch over the same sandbox
// sees what the last run left; a reused sandbox where one of them is of the
// wrong kind (a folder in place of the JavaScript bundle) is refused with a
// ScenarioError before anything is launched.
#include <optional>
#include <string>

namespace sim {

struct DeviceSettings {
  std::optional<std::string> bundleId = std::string("com.quorra.app");
  std::optional<std::string> eventHost;
  std::optional<std::string> eventTrustedCA;
  // The compiled "BootSplash" storyboard in the main bundle.
  bool bootSplash = true;
};

void layOutSandbox(const DeviceSettings& settings);

}  // namespace sim
