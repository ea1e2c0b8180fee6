/*
 * Parses the entitlements JSON and falls back to the default record on any malformed input.
 */
#include "platform/modulehost/AppCodeSignEntitlements.h"

#include "platform/foundation/Json.h"

namespace platform {

AppCodeSignEntitlements AppCodeSignEntitlements::fromJSON(std::string_view text) {
  AppCodeSignEntitlements entitlements;
  const auto json = parseJson(text);
  if (!json || !json->is_object()) return entitlements;
  const auto it = json->find("appGroups");
  if (it == json->end() || !it->is_array()) return entitlements;
  std::vector<std::string> groups;
  // Groups are collected aside and stored only when all of them are strings, so one non-string
  // entry leaves appGroups unset, not partial.
  for (const auto& group : *it) {
    if (!group.is_string()) return entitlements;
    groups.push_back(group.get<std::string>());
  }
  entitlements.appGroups = std::move(groups);
  return entitlements;
}

}  // namespace platform
