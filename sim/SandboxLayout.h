#pragma once
// Lays out the device that a launch runs on: the main bundle (identifier,
// version, the "BootSplashBackground" colour), the framework bundle (its
// JavaScript bundle, a few fonts, the event host setting) and the app-group
// containers. Existing files are kept, so a relaunch over the same sandbox
// sees what the last run left. A reused sandbox where something of the
// layout is of the wrong kind is damaged: a folder in place of the
// JavaScript bundle, or a link (or a file) in place of one of the device's
// folders, which the device would otherwise follow out of the sandbox. It is
// refused with a ScenarioError before anything is written or launched.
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

// A damaged sandbox throws "damaged sandbox: <path> is not a folder" (or
// "... is not a regular file") for its first such path from the root down.
void layOutSandbox(const DeviceSettings& settings);

}  // namespace sim
