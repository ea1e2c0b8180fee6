#pragma once
// The runner as the host application and the phone's system around it:
// launching the app whole or as a brownfield host, and the application's
// transitions. Each function throws ScenarioError for a request it cannot
// carry out.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "sim/OutputWriter.h"

namespace sim {

// Whole-app launch through the delegate class named "TessalyRNAppDelegate".
void launchWholeApp(const std::optional<platform::Json>& launchOptions, bool background);
// Brownfield: the host initialises the host manager and loads one view.
void launchBrownfield(const std::optional<platform::Json>& launchOptions);
// "resignActive", "enterBackground", "enterForeground", "becomeActive",
// "terminate", "openURL" (with "url").
void applicationTransition(const std::string& transition, const platform::Json& line);
// Registers the recording stand-ins of the host's and the vendors' classes;
// each call they receive is reported through `report`.
void registerHostClasses(const std::function<void(const std::string& className, const std::string& selector)>& report);

}  // namespace sim
