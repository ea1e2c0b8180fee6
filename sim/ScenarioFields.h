#pragma once
// Typed reads of scenario fields: a present field of the wrong type is a
// ScenarioError, an absent one gives the fallback.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace sim {

const platform::Json& objectField(const platform::Json& line, const char* key);
std::optional<std::string> stringField(const platform::Json& object, const char* key);
std::optional<std::int64_t> integerField(const platform::Json& object, const char* key);
std::optional<bool> boolField(const platform::Json& object, const char* key);
std::string requiredString(const platform::Json& object, const char* key);

}  // namespace sim
