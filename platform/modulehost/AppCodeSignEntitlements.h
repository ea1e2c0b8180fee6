#pragma once
// The code-signing entitlements that a module provider declares to the
// module host, read from a JSON text. Its one field is the optional list of
// app-group identifiers ("appGroups"). Text that is not a JSON object, or an
// "appGroups" that is not an array of strings, gives the empty record (no
// app groups), never an error. A plain value.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct AppCodeSignEntitlements {
  std::optional<std::vector<std::string>> appGroups;

  static AppCodeSignEntitlements fromJSON(std::string_view text);
  bool operator==(const AppCodeSignEntitlements&) const = default;
};

}  // namespace platform
