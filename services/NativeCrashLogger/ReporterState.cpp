/*
 * Converts ReporterState to and from JSON. The four identifiers share one reader and one writer,
 * so unset values are skipped on write and null reads back as unset. Each breadcrumb value goes
 * through AnyCodable in both directions. encodeText splices a ready-made breadcrumbs array text in
 * front of the written identifiers instead of encoding every breadcrumb again.
 */
#include "services/NativeCrashLogger/ReporterState.h"

namespace tessaly {
namespace {

using platform::Json;

// False when the key holds something that is neither a string nor null.
bool readIdentifier(const Json& json, const char* key, std::optional<std::string>& into) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  into = it->get<std::string>();
  return true;
}

void writeIdentifier(Json& json, const char* key, const std::optional<std::string>& value) {
  // Only set values get a key, so a state with no identifiers gives an empty object.
  if (value) json[key] = *value;
}

Json identifiersOf(const ReporterState& state) {
  Json json = Json::object();
  writeIdentifier(json, "userId", state.userId);
  writeIdentifier(json, "deviceId", state.deviceId);
  writeIdentifier(json, "visitId", state.visitId);
  writeIdentifier(json, "visitorId", state.visitorId);
  return json;
}

}  // namespace

Json ReporterState::encodeBreadcrumb(const Breadcrumb& breadcrumb) {
  Json object = Json::object();
  for (const auto& [key, value] : breadcrumb) object[key] = value.encode();
  return object;
}

Json ReporterState::encode() const {
  Json json = identifiersOf(*this);
  Json crumbs = Json::array();
  for (const auto& breadcrumb : breadcrumbs) crumbs.push_back(encodeBreadcrumb(breadcrumb));
  json["breadcrumbs"] = std::move(crumbs);
  return json;
}

std::string ReporterState::encodeText(std::string_view breadcrumbsArray) const {
  // The writer orders keys by name, and "breadcrumbs" sorts before every
  // identifier.
  const std::string identifiers = platform::writeJson(identifiersOf(*this));
  std::string text = "{\"breadcrumbs\":";
  text += breadcrumbsArray;
  // The written identifiers are "{}" when none are set, and the text is then closed directly.
  // Otherwise their leading "{" is dropped and the rest, with its closing "}", follows a comma;
  // e.g. {"userId":"u"} gives {"breadcrumbs":[...],"userId":"u"}.
  if (identifiers.size() > 2) {
    text += ',';
    text.append(identifiers, 1);
  } else {
    text += '}';
  }
  return text;
}

std::optional<ReporterState> ReporterState::decode(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  ReporterState state;
  if (!readIdentifier(json, "userId", state.userId) || !readIdentifier(json, "deviceId", state.deviceId) ||
      !readIdentifier(json, "visitId", state.visitId) || !readIdentifier(json, "visitorId", state.visitorId)) {
    return std::nullopt;
  }
  auto crumbs = json.find("breadcrumbs");
  // A missing or non-array "breadcrumbs" fails the whole decode, as does any element that is not
  // an object.
  if (crumbs == json.end() || !crumbs->is_array()) return std::nullopt;
  for (const auto& element : *crumbs) {
    if (!element.is_object()) return std::nullopt;
    Breadcrumb breadcrumb;
    // Every key of the element is kept, and its value is passed to AnyCodable::decode.
    for (auto it = element.begin(); it != element.end(); ++it) breadcrumb.emplace(it.key(), AnyCodable::decode(it.value()));
    state.breadcrumbs.push_back(std::move(breadcrumb));
  }
  return state;
}

}  // namespace tessaly
