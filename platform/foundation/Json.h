#pragma once
// JSON reading and writing for the whole system, over nlohmann::json.
// Reading never throws: text that is not JSON gives no value. Writing gives
// the compact form; invalid UTF-8 in strings is replaced, never thrown on.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

using Json = nlohmann::json;

std::optional<Json> parseJson(std::string_view text);
std::string writeJson(const Json& value);  // compact

}  // namespace platform
