#pragma once
// Scene lines and React Native drawing: the phone connecting scenes, links,
// user activities and quick actions while running, and the host's scene
// classes. Output lines go to `write`. Each function throws ScenarioError for
// a request it cannot carry out.
#include <functional>

#include "platform/foundation/Json.h"

namespace sim {

void registerSceneHostClasses(const std::function<void(const platform::Json&)>& write);
void sceneLine(const platform::Json& line, const std::function<void(const platform::Json&)>& write);

}  // namespace sim
