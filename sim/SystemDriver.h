#pragma once
// What the runner does as the host application, the phone's system and the
// user. Each function throws ScenarioError for a request it cannot carry out.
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

// Scene lines and React Native drawing (SceneActions.cpp); output lines go
// to `write`.
void registerSceneHostClasses(const std::function<void(const platform::Json&)>& write);
void sceneLine(const platform::Json& line, const std::function<void(const platform::Json&)>& write);

void activityAction(const platform::Json& options);
// Brownfield mode: the host's provider (qualified by the main bundle's name)
// and the host's screens, messages and shared state (see BrownfieldHost.cpp).
void registerHostModulesProvider();
void brownfieldAction(const platform::Json& options, OutputWriter& out);
platform::Json renderActivity(const platform::Json& options);

}  // namespace sim
