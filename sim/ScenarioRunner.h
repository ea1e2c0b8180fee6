#pragma once
// Carries out scenario lines in order. Between lines the simulated device
// settles, so every line sees the effects of the ones before it. Results of
// asynchronous calls are reported when their promises settle; log lines and
// module events stream out as they happen.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Subscription.h"
#include "platform/modulehost/JavaScriptHandle.h"
#include "sim/OutputWriter.h"
#include "sim/SandboxLock.h"

namespace sim {

// What the references of one line's arguments may bring in, encoded.
inline constexpr std::size_t kMaxExpandedArgumentBytes = 32u << 20;

class ScenarioRunner {
public:
  explicit ScenarioRunner(OutputWriter& out);
  ~ScenarioRunner();

  // False once the scenario has quit.
  bool handleLine(const std::string& text);
  void shutDown();

private:
  void handle(const platform::Json& line);
  void launch(const platform::Json& options);
  void call(const platform::Json& line);
  void advance(const platform::Json& line);
  void render(const platform::Json& options);
  void sceneCommand(const platform::Json& line);
  void brownfield(const platform::Json& options);
  // Shared objects (ScenarioRunner+SharedObjects.cpp).
  void callOnObject(const platform::Json& line);
  void construct(const platform::Json& line);
  void listenToSharedObjects();
  platform::Json objectName(std::uint64_t objectId) const;
  void settleAndReport();
  void reportSettledCalls();
  // The error text of a settle that reached its real-time bound.
  std::string unsettledWork() const;
  // The handle of the current module host: a new host (React Native
  // restarted) gets a new handle that listens from then on, and every module
  // of the host is observed. Throws before React Native has started.
  platform::JavaScriptHandle& attachToCurrentHost();
  void listenTo(const std::shared_ptr<platform::ModuleHost>& host);
  // The arguments with their references expanded; refused (ScenarioError)
  // once what the references bring in passes kMaxExpandedArgumentBytes.
  platform::Json resolveReferences(const platform::Json& args) const;
  platform::Json resolveReferences(const platform::Json& value, std::size_t depth, std::size_t& expandedBytes) const;
  void requireLaunched() const;
  void requireRepresentableAdvance(std::int64_t ms) const;

  struct PendingJavaScriptCall {
    platform::Json id;
    std::shared_ptr<platform::PendingCall> call;
  };

  OutputWriter& out_;
  platform::Subscription logs_;
  std::unique_ptr<platform::JavaScriptHandle> javaScript_;
  platform::Subscription sharedObjectEvents_;
  std::vector<PendingJavaScriptCall> pending_;
  // Settled results by call id, for {"$ref": "<id>.<key>..."} arguments.
  std::map<std::string, platform::Json> results_;
  // The temporary sandbox this runner made itself (none when the scenario
  // named one): removed when the runner quits.
  std::filesystem::path madeSandbox_;
  // Held from the launch to the end of the runner.
  SandboxLock sandboxLock_;
  bool observing_ = false;  // every module of javaScript_'s host
  bool launched_ = false;
  bool shutDown_ = false;
};

}  // namespace sim
