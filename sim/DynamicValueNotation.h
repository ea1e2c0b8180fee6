#pragma once
// How a scenario writes a user-info value that JSON alone cannot hold.
// Plain JSON reads as it is (objects as string-keyed dictionaries, null as
// the null object). An object with one of these single keys is tagged:
//   {"$date": ms}              a date, milliseconds since 1970
//   {"$data": "0aff"}          data, as hexadecimal text
//   {"$object": "text"}        another object, known by its description
//   {"$entries": [[k, v], ...]} a dictionary whose keys are any values,
//                              themselves written in this notation
// Anything else with a key starting with "$" is refused (ScenarioError), as
// are nesting beyond 64 levels and malformed tags.
#include "platform/foundation/DynamicValue.h"
#include "platform/foundation/Json.h"

namespace sim {

platform::DynamicValue dynamicValueFromScenario(const platform::Json& value);

}  // namespace sim
