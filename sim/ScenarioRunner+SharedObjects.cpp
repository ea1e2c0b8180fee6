// Shared objects as the JavaScript layer uses them.
// A scenario names an object by the id of the call that gave it:
// {"call": "SharedState.set", "on": "<call id>", "args": [...]} calls a class
// function on it, {"construct": "Module.Class", "args": [...], "id": ...}
// makes one with the class constructor, and the object's events come out as
// {"event": {"object": "<call id>", "class": ..., "name": ..., "arguments": [...]}}.
#include "platform/modulehost/ModuleHost.h"
#include "sim/ScenarioError.h"
#include "sim/ScenarioFields.h"
#include "sim/ScenarioRunner.h"

namespace sim {
using platform::Json;

namespace {

Json argumentsOf(const Json& line) {
  auto it = line.find("args");
  if (it == line.end() || it->is_null()) return Json::array();
  if (!it->is_array()) throw ScenarioError("\"args\" must be an array");
  return *it;
}

}  // namespace

Json ScenarioRunner::objectName(std::uint64_t objectId) const {
  for (const auto& [id, value] : results_) {
    if (platform::SharedObjectRegistry::handleId(value) == objectId) return id;
  }
  return objectId;
}

void ScenarioRunner::listenToSharedObjects() {
  sharedObjectEvents_ = javaScript_->host()->addSharedObjectListener([this](const platform::SharedObjectEvent& e) {
    out_.write({{"event",
                 {{"object", objectName(e.objectId)}, {"class", e.className}, {"name", e.name}, {"arguments", e.arguments}}}});
  });
}

void ScenarioRunner::callOnObject(const Json& line) {
  requireLaunched();
  const std::string name = requiredString(line, "call");
  const std::string on = requiredString(line, "on");
  const auto dot = name.find('.');
  if (dot == std::string::npos) throw ScenarioError("\"call\" on an object must name \"Class.function\"");
  auto it = results_.find(on);
  if (it == results_.end() || !platform::SharedObjectRegistry::handleId(it->second)) {
    throw ScenarioError("\"on\" names no call that gave a shared object: " + on);
  }
  const std::string className = it->second["$sharedObject"].value("class", "");
  if (className != name.substr(0, dot)) throw ScenarioError("\"" + on + "\" is a " + className + ", not a " + name.substr(0, dot));
  auto& js = attachToCurrentHost();
  const Json id = line.contains("id") ? line["id"] : Json(nullptr);
  pending_.push_back({id, js.host()->callObjectFunction(it->second, name.substr(dot + 1), resolveReferences(argumentsOf(line)))});
  reportSettledCalls();
}

void ScenarioRunner::construct(const Json& line) {
  requireLaunched();
  const std::string name = requiredString(line, "construct");
  const auto dot = name.find('.');
  if (dot == std::string::npos) throw ScenarioError("\"construct\" must name \"Module.Class\"");
  auto& js = attachToCurrentHost();
  if (!js.host()->definitionOf(name.substr(0, dot))) throw ScenarioError("unknown module " + name.substr(0, dot));
  const Json id = line.contains("id") ? line["id"] : Json(nullptr);
  pending_.push_back({id, js.host()->construct(name.substr(0, dot), name.substr(dot + 1), resolveReferences(argumentsOf(line)))});
  reportSettledCalls();
}


}  // namespace sim
