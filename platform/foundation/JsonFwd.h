#pragma once
// The JSON value type of Json.h, declared only: for headers that name it in
// declarations. Units that read, build or copy values include Json.h.
#include <nlohmann/json_fwd.hpp>

namespace platform {

using Json = nlohmann::json;

}  // namespace platform
