#pragma once
// Brownfield mode: the host's module provider (qualified by the main
// bundle's name) and the host's screens, messages and shared state. Each
// function throws ScenarioError for a request it cannot carry out.
#include "platform/foundation/Json.h"
#include "sim/OutputWriter.h"

namespace sim {

void registerHostModulesProvider();
void brownfieldAction(const platform::Json& options, OutputWriter& out);

}  // namespace sim
