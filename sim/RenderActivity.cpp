// Renders a running activity the way the system does: it starts the
// extension program with the activity's content state and stale flag and
// reads back its view tree.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "platform/activitykit/ActivityCenter.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SandboxFileAccess.h"
#include "platform/foundation/UUID.h"
#include "platform/log/LogSink.h"
#include "platform/uikit/Device.h"
#include "sim/ScenarioError.h"
#include "sim/ScenarioFields.h"
#include "sim/RenderActivity.h"

// The spawned extension gets the runner's own environment through this.
extern char** environ;

namespace sim {
namespace fs = std::filesystem;
using platform::Json;

namespace {

#ifdef TESSALY_TICKERLET_PATH
// A build can fix the extension's path; posix_spawn does not search PATH, so the fallback relative
// name resolves against the current working directory.
constexpr const char* kExtensionPath = TESSALY_TICKERLET_PATH;
#else
constexpr const char* kExtensionPath = "Tickerlet";
#endif

// A status of -1 means the extension did not exit normally, for example when a signal killed it.
struct ExtensionRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A folder of one render's own in the sandbox's tmp: removed when the render
// ends, its three files one by one and then the folder, never as a tree.
struct RenderFolder {
  RenderFolder() { platform::FileManager::createDirectories(dir); }
  ~RenderFolder() {
    for (const auto& file : {in, out, err}) platform::FileManager::removeFile(file);
    platform::SandboxFileAccess::remove(dir, true);
  }
  RenderFolder(const RenderFolder&) = delete;
  RenderFolder& operator=(const RenderFolder&) = delete;

  // A fresh UUID in the folder name keeps each render's files apart from any other render's in the
  // same tmp.
  const fs::path dir = platform::Sandbox::temporaryDirectory() / ("render-" + platform::makeUUIDString());
  const fs::path in = dir / "in.json", out = dir / "out.json", err = dir / "err.txt";
};

// No shell: the arguments reach the program as they are.
ExtensionRun runExtension(const std::vector<std::string>& args, const std::string& input) {
  // The folder lives for the whole function, so its destructor cleans up on every exit, thrown
  // errors included.
  const RenderFolder folder;
  if (!platform::FileManager::writeAtomically(folder.in, input)) throw ScenarioError("cannot prepare the render");

  // The three files are opened here, through the sandbox's file access, and
  // handed to the extension as its standard streams.
  const int in = platform::SandboxFileAccess::open(folder.in, O_RDONLY);
  // O_EXCL makes both output files new: anything already at either path makes the open fail and
  // the render is refused.
  const int out = platform::SandboxFileAccess::open(folder.out, O_WRONLY | O_CREAT | O_EXCL, 0600);
  const int err = platform::SandboxFileAccess::open(folder.err, O_WRONLY | O_CREAT | O_EXCL, 0600);
  // Closes only the descriptors that opened, so it serves both the failed-open path and the normal
  // path after spawning.
  const auto closeAll = [&] {
    for (const int fd : {in, out, err}) {
      if (fd >= 0) ::close(fd);
    }
  };
  if (in < 0 || out < 0 || err < 0) {
    closeAll();
    throw ScenarioError("cannot prepare the render");
  }
  // These dup2 actions make the three files the child's descriptors 0, 1 and 2; the parent's own
  // descriptors are left as they are.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, kExtensionPath, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copies are closed whether or not the spawn worked: the child already holds its
  // duplicates.
  closeAll();
  ExtensionRun run;
  if (spawned != 0) {
    throw ScenarioError(std::string("cannot start the extension at ") + kExtensionPath);
  }
  int status = 0;
  // Retries the wait when a signal interrupts it, so the status always comes from the child's end.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // An output file that is missing or unreadable reads as empty, which later fails as "no view
  // tree" rather than here.
  run.out = platform::FileManager::readFile(folder.out).value_or("");
  run.err = platform::FileManager::readFile(folder.err).value_or("");
  return run;
}

// The extension's log lines are the system log's too.
void passOnLogLines(const std::string& err) {
  // Each stderr line is parsed on its own: lines that are not JSON objects with a "log" key are
  // skipped, and a missing "line" logs an empty string.
  std::istringstream lines(err);
  std::string line;
  while (std::getline(lines, line)) {
    auto parsed = platform::parseJson(line);
    if (parsed && parsed->is_object() && parsed->contains("log")) {
      platform::systemLog((*parsed)["log"].value("line", ""));
    }
  }
}

}  // namespace

Json renderActivity(const Json& options) {
  // Without a "surface", the lock screen is rendered.
  const std::string surface = stringField(options, "surface").value_or("lockScreen");
  if (surface != "lockScreen" && surface != "dynamicIsland") {
    throw ScenarioError("\"surface\" must be \"lockScreen\" or \"dynamicIsland\"");
  }
  auto& center = platform::ActivityCenter::shared();
  auto id = stringField(options, "activityId");
  // Without an "activityId", the most recently started running activity is rendered.
  if (!id) id = center.latestRunningActivityId();
  if (!id) throw ScenarioError("no running activity to render");
  auto snapshot = center.snapshot(*id);
  if (!snapshot) throw ScenarioError("unknown activity " + *id);
  if (snapshot->state == platform::ActivityLifecycleState::Dismissed) throw ScenarioError("activity " + *id + " is dismissed");

  // argv[0] is always "Tickerlet" whatever path is spawned; "--now" passes the runner's clock, so
  // the extension sees scenario time rather than real time.
  std::vector<std::string> args = {"Tickerlet", "--sandbox", platform::Sandbox::root().string(), "--surface", surface,
                                   "--now", std::to_string(platform::Clock::nowMs()),
                                   "--system-version", platform::Device::current().systemVersion()};
  if (snapshot->state == platform::ActivityLifecycleState::Stale) args.push_back("--stale");
  // The activity's content state goes to the extension as JSON on its standard input.
  const ExtensionRun run = runExtension(args, platform::writeJson(snapshot->content.state));
  // Log lines are passed on before the status is checked, so a failing run's logs still appear.
  passOnLogLines(run.err);
  if (run.status != 0) throw ScenarioError("the extension failed: " + run.err);
  auto tree = platform::parseJson(run.out);
  if (!tree) throw ScenarioError("the extension gave no view tree");
  // For example {"activityId": "a1", "surface": "lockScreen", "stale": false, "tree": {...}}.
  Json result = {{"activityId", *id}, {"surface", surface}, {"stale", snapshot->state == platform::ActivityLifecycleState::Stale}};
  result["tree"] = *tree;
  return result;
}

}  // namespace sim
