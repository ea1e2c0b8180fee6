#include "sim/ScenarioRunner.h"

#include <filesystem>

#include "platform/dispatch/AsyncStream.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Idle.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/log/LogSink.h"
#include "platform/modulehost/ModuleHost.h"
#include "platform/uikit/Device.h"
#include "sim/ActivityActions.h"
#include "sim/AppLaunch.h"
#include "sim/RenderActivity.h"
#include "sim/SandboxLayout.h"
#include "sim/ScenarioError.h"
#include "sim/ScenarioFields.h"

namespace sim {
using platform::Json;

namespace {

constexpr std::int64_t kDefaultNowMs = 1'767'225'600'000;  // 2026-01-01T00:00:00Z

Json outcomeLine(const Json& id, const platform::CallOutcome& outcome) {
  Json line = {{"id", id}};
  switch (outcome.kind) {
    case platform::CallOutcome::Kind::Returned: line["returned"] = outcome.value; break;
    case platform::CallOutcome::Kind::Resolved: line["resolved"] = outcome.value; break;
    case platform::CallOutcome::Kind::Rejected: line["rejected"] = {{"message", outcome.message}}; break;
  }
  return line;
}

}  // namespace

ScenarioRunner::ScenarioRunner(OutputWriter& out) : out_(out) {
  platform::MainThread::bindToCurrentThread();
  platform::Clock::installManual(kDefaultNowMs);
  logs_ = platform::LogSink::addGlobalListener([this](platform::LogSinkKind kind, const std::string& line) {
    out_.write({{"log", {{"sink", platform::logSinkName(kind)}, {"line", line}}}});
  });
}

ScenarioRunner::~ScenarioRunner() { shutDown(); }

bool ScenarioRunner::handleLine(const std::string& text) {
  if (shutDown_) return false;
  if (text.find_first_not_of(" \t\r") == std::string::npos) return true;
  auto line = platform::parseJson(text);
  try {
    if (!line || !line->is_object()) throw ScenarioError("not a JSON object");
    handle(*line);
  } catch (const ScenarioError& e) {
    out_.write({{"error", e.what()}});
  } catch (const std::exception& e) {
    out_.write({{"error", std::string("failed: ") + e.what()}});
  }
  if (!shutDown_) settleAndReport();
  return !shutDown_;
}

void ScenarioRunner::handle(const Json& line) {
  if (line.contains("launch")) return launch(objectField(line, "launch"));
  if (line.contains("call")) return call(line);
  if (line.contains("advance")) {
    auto ms = integerField(line, "advance");
    if (!ms || *ms < 0) throw ScenarioError("\"advance\" must be a non-negative number of milliseconds");
    requireLaunched();
    if (!platform::advance(std::chrono::milliseconds(*ms))) throw ScenarioError("work did not settle in time");
    return;
  }
  if (line.contains("settle")) {
    if (!platform::settle()) throw ScenarioError("work did not settle in time");
    return;
  }
  if (line.contains("app")) return app(line);
  if (line.contains("activity")) return activity(objectField(line, "activity"));
  if (line.contains("render")) return render(objectField(line, "render"));
  if (line.contains("quit")) return shutDown();
  throw ScenarioError("unknown command");
}

void ScenarioRunner::launch(const Json& options) {
  if (launched_) throw ScenarioError("already launched");
  const std::string mode = stringField(options, "mode").value_or("app");
  if (mode != "app" && mode != "brownfield") throw ScenarioError("\"mode\" must be \"app\" or \"brownfield\"");
  DeviceSettings settings;
  if (options.contains("bundleId")) settings.bundleId = stringField(options, "bundleId");
  settings.eventHost = stringField(options, "eventHost");
  settings.eventTrustedCA = stringField(options, "eventTrustedCA");
  const auto systemVersion = stringField(options, "systemVersion");
  const auto now = integerField(options, "now");
  const auto sandbox = stringField(options, "sandbox");
  const bool background = boolField(options, "background").value_or(false);
  std::optional<Json> launchOptions;
  if (auto it = options.find("launchOptions"); it != options.end() && !it->is_null()) {
    if (!it->is_object()) throw ScenarioError("\"launchOptions\" must be an object");
    launchOptions = *it;
  }

  if (now) platform::Clock::installManual(*now);
  if (systemVersion) platform::Device::current().setSystemVersion(*systemVersion);
  if (sandbox) {
    std::error_code ec;
    std::filesystem::create_directories(*sandbox, ec);
    if (ec) throw ScenarioError("cannot create sandbox " + *sandbox);
    platform::Sandbox::setRoot(*sandbox);
  } else {
    platform::Sandbox::setRoot(platform::Sandbox::makeTemporaryRoot());
  }
  layOutSandbox(settings);
  registerHostClasses([this](const std::string& cls, const std::string& selector) {
    out_.write({{"host", {{"class", cls}, {"selector", selector}}}});
  });
  launched_ = true;
  if (mode == "app") {
    launchWholeApp(launchOptions, background);
  } else {
    launchBrownfield(launchOptions);
  }
  // JavaScript listens from its start, so no event of the launch is missed.
  if (platform::ModuleHost::current()) javaScript();
}

platform::JavaScriptHandle& ScenarioRunner::javaScript() {
  auto host = platform::ModuleHost::current();
  if (!host) throw ScenarioError("React Native has not started");
  if (!javaScript_ || javaScript_->host() != host) {
    javaScript_ = std::make_unique<platform::JavaScriptHandle>(host);
    javaScript_->listenToAllEvents([this](const platform::ModuleEvent& e) {
      out_.write({{"event", {{"module", e.module}, {"name", e.name}, {"body", e.body}}}});
    });
  }
  return *javaScript_;
}

void ScenarioRunner::call(const Json& line) {
  requireLaunched();
  const std::string name = requiredString(line, "call");
  Json args = Json::array();
  if (auto it = line.find("args"); it != line.end() && !it->is_null()) {
    if (!it->is_array()) throw ScenarioError("\"args\" must be an array");
    args = *it;
  }
  const Json id = line.contains("id") ? line["id"] : Json(nullptr);
  const auto dot = name.find('.');
  auto& js = javaScript();
  if (dot == std::string::npos) throw ScenarioError("\"call\" must name \"Module.function\"");
  const auto* definition = js.host()->definitionOf(name.substr(0, dot));
  if (!definition) throw ScenarioError("unknown module " + name.substr(0, dot));
  if (!definition->findFunction(name.substr(dot + 1))) throw ScenarioError("unknown function " + name);
  pending_.push_back({id, js.call(name, resolveReferences(args))});
  reportSettledCalls();
}

// An argument {"$ref": "first.id"} stands for the key "id" of the value that
// the call with id "first" gave, so a scenario can pass on ids that the
// system made.
Json ScenarioRunner::resolveReferences(const Json& value) const {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(resolveReferences(v));
    return out;
  }
  if (!value.is_object()) return value;
  if (value.size() == 1 && value.contains("$ref")) {
    if (!value["$ref"].is_string()) throw ScenarioError("\"$ref\" must be a string");
    const std::string ref = value["$ref"].get<std::string>();
    const auto dot = ref.find('.');
    auto it = results_.find(ref.substr(0, dot));
    if (it == results_.end()) throw ScenarioError("no result of a call \"" + ref.substr(0, dot) + "\" to refer to");
    Json current = it->second;
    size_t start = dot;
    while (start != std::string::npos) {
      const size_t next = ref.find('.', start + 1);
      const std::string key = ref.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
      if (!current.is_object() || !current.contains(key)) throw ScenarioError("\"" + ref + "\" names no value");
      current = current[key];
      start = next;
    }
    return current;
  }
  Json out = Json::object();
  for (auto& [k, v] : value.items()) out[k] = resolveReferences(v);
  return out;
}

void ScenarioRunner::app(const Json& line) {
  requireLaunched();
  applicationTransition(requiredString(line, "app"), line);
}

void ScenarioRunner::activity(const Json& options) {
  requireLaunched();
  activityAction(options);
}

void ScenarioRunner::render(const Json& options) {
  requireLaunched();
  platform::settle();
  out_.write({{"render", renderActivity(options)}});
}

void ScenarioRunner::settleAndReport() {
  if (launched_) platform::settle();
  reportSettledCalls();
}

void ScenarioRunner::reportSettledCalls() {
  std::vector<PendingJavaScriptCall> still;
  for (auto& p : pending_) {
    if (auto outcome = p.call->outcome()) {
      out_.write(outcomeLine(p.id, *outcome));
      if (outcome->kind != platform::CallOutcome::Kind::Rejected) {
        results_[p.id.is_string() ? p.id.get<std::string>() : p.id.dump()] = outcome->value;
      }
    } else {
      still.push_back(std::move(p));
    }
  }
  pending_ = std::move(still);
}

void ScenarioRunner::requireLaunched() const {
  if (!launched_) throw ScenarioError("not launched: start with a \"launch\" line");
}

void ScenarioRunner::shutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (launched_) {
    platform::finishAllStreams();
    platform::settle();
    reportSettledCalls();
  }
  javaScript_.reset();
  logs_.cancel();
}

}  // namespace sim
