#include "sim/ScenarioRunner.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/dispatch/AsyncStream.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Idle.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Shutdown.h"
#include "platform/dispatch/WorkTracker.h"
#include "platform/foundation/Sandbox.h"
#include "platform/log/LogSink.h"
#include "platform/modulehost/ModuleHost.h"
#include "platform/net/BackgroundTransferService.h"
#include "platform/uikit/Device.h"
#include "sim/ActivityActions.h"
#include "sim/AppLaunch.h"
#include "sim/BackgroundTransfers.h"
#include "sim/BrownfieldHost.h"
#include "sim/DeviceServices.h"
#include "sim/RenderActivity.h"
#include "sim/SandboxLayout.h"
#include "sim/SandboxLock.h"
#include "sim/ScenarioError.h"
#include "sim/ScenarioFields.h"
#include "sim/SceneActions.h"

namespace sim {
using platform::Json;

namespace {

constexpr std::int64_t kDefaultNowMs = 1'767'225'600'000;  // 2026-01-01T00:00:00Z
// What did not settle at quit has had the settle's bound already; its
// worker gets this much longer to end before the process does.
constexpr std::chrono::milliseconds kQuitShutdownBound{1'000};

Json outcomeLine(const Json& id, const platform::CallOutcome& outcome) {
  Json line = {{"id", id}};
  switch (outcome.kind) {
    case platform::CallOutcome::Kind::Returned: line["returned"] = outcome.value; break;
    case platform::CallOutcome::Kind::Resolved: line["resolved"] = outcome.value; break;
    case platform::CallOutcome::Kind::Rejected: line["rejected"] = {{"message", outcome.message}}; break;
  }
  return line;
}

// A command of the runner: the key that names it in a line, and what it
// does with the line.
struct Command {
  const char* key;
  void (*run)(ScenarioRunner& runner, const Json& line);
};

// The one command that the line names, or none. A line with two commands
// would otherwise do whichever is looked at first: it is refused.
template <std::size_t N>
const Command* commandOf(const Json& line, const Command (&commands)[N]) {
  std::vector<const Command*> found;
  for (const Command& command : commands) {
    if (line.contains(command.key)) found.push_back(&command);
  }
  if (found.size() < 2) return found.empty() ? nullptr : found.front();
  std::string names = std::string("\"") + found.front()->key + "\"";
  for (std::size_t i = 1; i < found.size(); ++i) {
    names += (i + 1 == found.size() ? " and \"" : ", \"") + std::string(found[i]->key) + "\"";
  }
  throw ScenarioError("one command per line: this line has " + names);
}

// The size of `value` in compact JSON, strings counted without escapes;
// the walk stops once it is past `limit` (and then gives more than it).
std::size_t encodedSizeUpTo(const Json& value, std::size_t limit) {
  switch (value.type()) {
    case Json::value_t::string: return value.get_ref<const std::string&>().size() + 2;
    case Json::value_t::array: {
      std::size_t size = 2;
      for (const auto& item : value) {
        if (size > limit) break;
        size += encodedSizeUpTo(item, limit - size) + 1;
      }
      return size;
    }
    case Json::value_t::object: {
      std::size_t size = 2;
      for (auto it = value.begin(); it != value.end() && size <= limit; ++it) {
        size += it.key().size() + 3;
        if (size > limit) break;
        size += encodedSizeUpTo(it.value(), limit - size) + 1;
      }
      return size;
    }
    default: return 8;  // a number, a Boolean, null: a few bytes either way
  }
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
  // Every command of the runner, in the order of their keys.
  static constexpr Command kCommands[] = {
      {"activity",
       [](ScenarioRunner& r, const Json& l) {
         r.requireLaunched();
         activityAction(objectField(l, "activity"));
       }},
      {"advance", [](ScenarioRunner& r, const Json& l) { r.advance(l); }},
      {"app",
       [](ScenarioRunner& r, const Json& l) {
         r.requireLaunched();
         applicationTransition(requiredString(l, "app"), l);
       }},
      {"backgroundTransfers",
       [](ScenarioRunner& r, const Json& l) {
         r.requireLaunched();
         if (requiredString(l, "backgroundTransfers") != "finish") {
           throw ScenarioError("\"backgroundTransfers\" must be \"finish\"");
         }
         finishBackgroundTransfers();
       }},
      {"brownfield", [](ScenarioRunner& r, const Json& l) { r.brownfield(objectField(l, "brownfield")); }},
      {"call", [](ScenarioRunner& r, const Json& l) { l.contains("on") ? r.callOnObject(l) : r.call(l); }},
      {"construct", [](ScenarioRunner& r, const Json& l) { r.construct(l); }},
      {"draw", [](ScenarioRunner& r, const Json& l) { r.sceneCommand(l); }},
      {"launch", [](ScenarioRunner& r, const Json& l) { r.launch(objectField(l, "launch")); }},
      {"notification",
       [](ScenarioRunner& r, const Json& l) {
         r.requireLaunched();
         notificationLine(l, r.out_);
       }},
      {"orientation",
       [](ScenarioRunner& r, const Json& l) {
         r.requireLaunched();
         orientationLine(l, r.out_);
       }},
      {"quit", [](ScenarioRunner& r, const Json&) { r.shutDown(); }},
      {"render", [](ScenarioRunner& r, const Json& l) { r.render(objectField(l, "render")); }},
      {"scene", [](ScenarioRunner& r, const Json& l) { r.sceneCommand(l); }},
      {"settle", [](ScenarioRunner&, const Json&) {}},  // every line ends by settling
      {"windowScene",
       [](ScenarioRunner& r, const Json& l) {
         r.requireLaunched();
         windowSceneLine(l);
       }},
  };
  const Command* command = commandOf(line, kCommands);
  startDeviceServiceReports(out_);
  if (!command) throw ScenarioError("unknown command");
  command->run(*this, line);
}

void ScenarioRunner::advance(const Json& line) {
  auto ms = integerField(line, "advance");
  if (!ms || *ms < 0) throw ScenarioError("\"advance\" must be a non-negative number of milliseconds");
  requireLaunched();
  requireRepresentableAdvance(*ms);
  if (!platform::advance(std::chrono::milliseconds(*ms))) throw ScenarioError(unsettledWork());
}

void ScenarioRunner::sceneCommand(const Json& line) {
  requireLaunched();
  sceneLine(line, [this](const Json& l) { out_.write(l); });
}

void ScenarioRunner::launch(const Json& options) {
  if (launched_) throw ScenarioError("already launched");
  const std::string mode = stringField(options, "mode").value_or("app");
  if (mode != "app" && mode != "brownfield") throw ScenarioError("\"mode\" must be \"app\" or \"brownfield\"");
  DeviceSettings settings;
  if (options.contains("bundleId")) settings.bundleId = stringField(options, "bundleId");
  settings.eventHost = stringField(options, "eventHost");
  settings.eventTrustedCA = stringField(options, "eventTrustedCA");
  settings.bootSplash = boolField(options, "bootSplash").value_or(true);
  const auto systemVersion = stringField(options, "systemVersion");
  const auto now = integerField(options, "now");
  const auto sandbox = stringField(options, "sandbox");
  const bool background = boolField(options, "background").value_or(false);
  const NetworkSettings network = readNetworkSettings(options);
  std::optional<Json> launchOptions;
  if (auto it = options.find("launchOptions"); it != options.end() && !it->is_null()) {
    if (!it->is_object()) throw ScenarioError("\"launchOptions\" must be an object");
    launchOptions = *it;
  }

  // Every refusal comes before anything is set, so a refused launch leaves
  // the device as it was for the next one.
  if (now && (*now > platform::kLargestExactWallMs || *now < -platform::kLargestExactWallMs)) {
    throw ScenarioError("\"now\" lies beyond the times the clock can represent (2^53 ms either side of 1970)");
  }
  // The lock comes before the layout, which refuses a damaged sandbox before
  // it writes: a sandbox in use or damaged is left as it was.
  std::filesystem::path root;
  if (sandbox) {
    std::error_code ec;
    std::filesystem::create_directories(*sandbox, ec);
    if (ec) throw ScenarioError("cannot create sandbox " + *sandbox);
    root = std::filesystem::absolute(*sandbox);
  } else {
    madeSandbox_ = platform::Sandbox::makeTemporaryRoot();
    root = madeSandbox_;
  }
  // The root first: the lock file is one of the sandbox's, reached as they are.
  platform::Sandbox::setRoot(root);
  SandboxLock lock = SandboxLock::take(root);
  layOutSandbox(settings);
  sandboxLock_ = std::move(lock);
  if (now) platform::Clock::installManual(*now);
  if (systemVersion) platform::Device::current().setSystemVersion(*systemVersion);
  registerHostClasses([this](const std::string& cls, const std::string& selector) {
    out_.write({{"host", {{"class", cls}, {"selector", selector}}}});
  });
  registerSceneHostClasses([this](const Json& l) { out_.write(l); });
  launched_ = true;
  // JavaScript listens from the moment React Native makes its module host,
  // before any module is created, so that no event of the launch is missed
  // (a create hook may send one at once).
  platform::Subscription newHosts = platform::ModuleHost::observeNewHosts(
      [this](const std::shared_ptr<platform::ModuleHost>& host) { listenTo(host); });
  // Results that waited for the app make this a background launch.
  const auto waiting = prepareBackgroundTransfers(network);
  if (mode == "app") {
    launchWholeApp(launchOptions, background || !waiting.empty());
    deliverBackgroundEvents(waiting, [this](const Json& line) { out_.write(line); });
  } else {
    launchBrownfield(launchOptions);
  }
  newHosts.cancel();
  if (platform::ModuleHost::current()) attachToCurrentHost();
}

void ScenarioRunner::brownfield(const Json& options) {
  requireLaunched();
  brownfieldAction(options, out_);
  // A new screen may have restarted React Native: JavaScript listens to the
  // new module host from its start.
  if (platform::ModuleHost::current()) attachToCurrentHost();
}

void ScenarioRunner::listenTo(const std::shared_ptr<platform::ModuleHost>& host) {
  javaScript_ = std::make_unique<platform::JavaScriptHandle>(host);
  javaScript_->listenToAllEvents([this](const platform::ModuleEvent& e) {
    out_.write({{"event", {{"module", e.module}, {"name", e.name}, {"body", e.body}}}});
  });
  listenToSharedObjects();
  // listenToAllEvents observes the modules there are; a new host has none yet.
  observing_ = !host->moduleNames().empty();
}

platform::JavaScriptHandle& ScenarioRunner::attachToCurrentHost() {
  auto host = platform::ModuleHost::current();
  if (!host) throw ScenarioError("React Native has not started");
  if (!javaScript_ || javaScript_->host() != host) listenTo(host);
  if (!observing_) {
    javaScript_->observeEveryModule();
    observing_ = true;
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
  auto& js = attachToCurrentHost();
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
// Lines are read with the JSON reader's depth bound; the guard keeps the walk
// bounded for any value. What the references bring in is counted before it
// is copied: a short line of many references to a large result would
// otherwise take far more memory than any line read.
Json ScenarioRunner::resolveReferences(const Json& args) const {
  std::size_t expandedBytes = 0;
  return resolveReferences(args, 0, expandedBytes);
}

Json ScenarioRunner::resolveReferences(const Json& value, std::size_t depth, std::size_t& expandedBytes) const {
  if (depth > platform::kMaxJsonDepth) throw ScenarioError("\"args\" nest too deep");
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(resolveReferences(v, depth + 1, expandedBytes));
    return out;
  }
  if (!value.is_object()) return value;
  if (value.size() == 1 && value.contains("$ref")) {
    if (!value["$ref"].is_string()) throw ScenarioError("\"$ref\" must be a string");
    const std::string ref = value["$ref"].get<std::string>();
    const auto dot = ref.find('.');
    auto it = results_.find(ref.substr(0, dot));
    if (it == results_.end()) throw ScenarioError("no result of a call \"" + ref.substr(0, dot) + "\" to refer to");
    const Json* current = &it->second;
    size_t start = dot;
    while (start != std::string::npos) {
      const size_t next = ref.find('.', start + 1);
      const std::string key = ref.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
      if (!current->is_object() || !current->contains(key)) throw ScenarioError("\"" + ref + "\" names no value");
      current = &(*current)[key];
      start = next;
    }
    expandedBytes += encodedSizeUpTo(*current, kMaxExpandedArgumentBytes - expandedBytes);
    if (expandedBytes > kMaxExpandedArgumentBytes) {
      throw ScenarioError("the arguments with their references expanded are over " +
                          std::to_string(kMaxExpandedArgumentBytes) + " bytes");
    }
    return *current;
  }
  Json out = Json::object();
  for (auto& [k, v] : value.items()) out[k] = resolveReferences(v, depth + 1, expandedBytes);
  return out;
}

void ScenarioRunner::render(const Json& options) {
  requireLaunched();
  platform::settle();
  out_.write({{"render", renderActivity(options)}});
}

void ScenarioRunner::settleAndReport() {
  const bool settled = !launched_ || platform::settle();
  reportSettledCalls();  // first, so that only calls still pending are named
  if (!settled) out_.write({{"error", unsettledWork()}});
}

std::string ScenarioRunner::unsettledWork() const {
  std::string text = "work did not settle within " + std::to_string(platform::kDefaultSettleBound.count() / 1000) +
                     " s; still pending: " + std::to_string(platform::WorkTracker::pending()) + " unit(s) of work";
  if (!pending_.empty()) {
    text += pending_.size() == 1 ? " and the call" : " and the calls";
    for (const auto& p : pending_) text += " " + p.id.dump();
  }
  return text;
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

// The clock counts uptime in 64-bit nanoseconds and keeps wall time exact
// up to kLargestExactWallMs; a step past either would saturate, so it is
// refused instead of silently not moving the clock.
void ScenarioRunner::requireRepresentableAdvance(std::int64_t ms) const {
  const std::int64_t uptimeNs = platform::Clock::uptime().count();
  const std::int64_t nowMs = platform::Clock::nowMs();
  if (ms > (std::numeric_limits<std::int64_t>::max() - uptimeNs) / 1'000'000 ||
      ms > platform::kLargestExactWallMs - std::max<std::int64_t>(nowMs, -platform::kLargestExactWallMs)) {
    throw ScenarioError("\"advance\" moves the clock beyond the times it can represent");
  }
}

void ScenarioRunner::requireLaunched() const {
  if (!launched_) throw ScenarioError("not launched: start with a \"launch\" line");
}

void ScenarioRunner::shutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  // The phone's transfers outlive the app, not the runner: what is still
  // running stays pending in the sandbox for the next run, and what has
  // finished is delivered by the settle below.
  platform::BackgroundTransferService::shared().shutdown();
  if (launched_) {
    platform::finishAllStreams();
    settleAndReport();
    // What is still pending gets no result: say so rather than drop it.
    for (const auto& p : pending_) out_.write({{"error", "call " + p.id.dump() + " was still pending at quit"}});
    pending_.clear();
  }
  // The platform's threads end here. A worker still busy with work that was
  // reported as unsettled is left to the process's end, owned by the executor.
  platform::shutDownPlatform(kQuitShutdownBound);
  // The listeners capture this: once cancelled they never run again, so
  // they go before the members they use.
  sharedObjectEvents_.cancel();
  javaScript_.reset();
  logs_.cancel();
  if (!madeSandbox_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(madeSandbox_, ec);
  }
}

}  // namespace sim
