/*
 * Runs the scenario runner as a child process on JSON-lines scripts and checks the JSON lines it
 * writes back. The fixture's play writes a scenario into a fresh temporary folder, runs it through
 * runRunner within a time bound, and parses every output line. withKey and resultOf then pick
 * lines by their top-level key or by call id. Tests that must act between steps use LiveRunner
 * instead, and several reuse one sandbox folder across runs to see what one run leaves for the
 * next. Local servers give the runner something to download from or upload to, and planted links,
 * files and FIFOs probe how it treats a sandbox edited between runs.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/FileManager.h"
#include "platform/testing/ImageWriters.h"
#include "platform/testing/PlantedFiles.h"
#include "tests/sim/RunnerProcess.h"
#include "tests/support/CoverServer.h"
#include "tests/support/TestTlsServer.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// A loopback HTTP server that answers every request with a long body, one
// byte every half second, until it is destroyed: a download that never ends
// within the runner's settle bound and never goes idle long enough to time out.
class DrippingServer {
public:
  // Binds a loopback port, starts listening and serves one client on a background thread; port_ is
  // read back before the thread starts, so url() is usable as soon as the constructor returns.
  DrippingServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind lets the kernel choose a free port, which getsockname
    // reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(listenFd_, 4);
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Serves a single accepted connection: reads one chunk of the request without parsing it,
    // sends headers promising 100000 bytes, then drips one "x" at a time. A second client is never
    // accepted and waits in the backlog until the socket closes.
    thread_ = std::thread([this] {
      const int fd = ::accept(listenFd_, nullptr, nullptr);
      // accept fails when no client came before the destructor shut the listening socket; there is
      // then no descriptor to close.
      if (fd < 0) return;
      char request[4096];
      (void)::recv(fd, request, sizeof request, 0);
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n";
      (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      // MSG_NOSIGNAL turns a write to a client that went away into a failed send instead of
      // SIGPIPE for the test process, and a failed send ends the drip just as stopping_ does.
      while (!stopping_ && ::send(fd, "x", 1, MSG_NOSIGNAL) == 1) {
        // Ten naps of 50 ms make the half-second gap between bytes while checking stopping_ after
        // each nap. At two bytes a second the 100000-byte body would take 50000 s, far past any
        // bound in these tests.
        for (int i = 0; i < 10 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ::close(fd);
    });
  }
  // Sets stopping_ before shutting and closing the listening socket, so the drip loop exits at its
  // next check and a thread still in accept gets an error; only after that can join return.
  ~DrippingServer() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    ::close(listenFd_);
    thread_.join();
  }
  // Builds an http URL on the chosen loopback port; path is appended as given, so it should begin
  // with "/".
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
  int listenFd_ = -1;
  int port_ = 0;
  // Written by the destructor on the test's thread and read by the serving thread, hence atomic.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

using tessaly::testing::LiveRunner;

// Extends the runner's exit record with every output line parsed as JSON, in the order the runner
// wrote them.
struct RunnerRun : tessaly::testing::RunnerExit {
  std::vector<json> lines;
};

// Gives each test its own temporary folder, removed afterwards, plus helpers that run a scenario
// and search its output.
class ScenarioRunnerTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessaly-sim-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern names the created folder
    // afterwards; a failure stops the test before dir_ is set.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }

  // Writes the scenario to scenario.jsonl, runs the runner from it into out.jsonl and parses
  // out.jsonl line by line. Both names are fixed, so a second play in one test overwrites the
  // first run's files; keep what is needed from the returned RunnerRun. A runner failure or
  // timeout is only a non-fatal expectation, and whatever lines were written are still returned.
  RunnerRun play(const std::string& scenario) {
    const fs::path in = dir_ / "scenario.jsonl", out = dir_ / "out.jsonl";
    // The temporary ofstream is flushed and closed at the end of this statement, before the runner
    // reads the file.
    std::ofstream(in) << scenario;
    RunnerRun run;
    // Assigns only the RunnerExit base part, leaving lines empty for the loop below.
    static_cast<tessaly::testing::RunnerExit&>(run) = tessaly::testing::runRunner(in, out);
    EXPECT_EQ(run.failure, "");
    EXPECT_FALSE(run.timedOut) << "tessaly-sim still ran after " << tessaly::testing::kRunnerBound.count() << " s";
    std::ifstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      // The non-throwing parse yields a discarded value for a bad line; it is still pushed, so
      // positions match the file, while the expectation marks the test failed.
      auto parsed = json::parse(line, nullptr, false);
      EXPECT_FALSE(parsed.is_discarded()) << "not a JSON line: " << line;
      run.lines.push_back(parsed);
    }
    return run;
  }

  // Returns copies of every output line that has key at its top level, in output order; tests
  // count errors and pick renders with it.
  static std::vector<json> withKey(const RunnerRun& run, const char* key) {
    std::vector<json> found;
    for (const auto& l : run.lines) {
      if (l.contains(key)) found.push_back(l);
    }
    return found;
  }

  // Returns the first output line whose "id" equals id, or nullptr when none does, as for a call
  // after quit. The pointer points into run.lines and is valid only while run lives unchanged.
  static const json* resultOf(const RunnerRun& run, const std::string& id) {
    for (const auto& l : run.lines) {
      if (l.contains("id") && l["id"] == id) return &l;
    }
    return nullptr;
  }

  fs::path dir_;
};

// Feeds a call before launch, then malformed JSON, unknown commands and bad arguments, checking
// that each gives an error line and that later lines still run until quit.
TEST_F(ScenarioRunnerTest, badLinesGiveAnErrorAndTheRunnerGoesOn) {
  const RunnerRun run = play(
      "{\"call\": \"ActivityController.listOfActivities\", \"id\": \"0\"}\n"
      "not json\n"
      "[1, 2]\n"
      "{\"launch\": {\"mode\": \"app\", \"now\": \"soon\"}}\n"
      "{\"launch\": {\"mode\": \"tablet\"}}\n"
      "{\"launch\": {\"mode\": \"app\"}}\n"
      "{\"fly\": true}\n"
      "{\"call\": \"Nope.nothing\", \"id\": \"1\"}\n"
      "{\"call\": \"ActivityController.nothing\", \"id\": \"2\"}\n"
      "{\"call\": \"ActivityController.start\", \"args\": [42], \"id\": \"3\"}\n"
      "{\"advance\": -5}\n"
      "{\"activity\": {\"action\": \"token\", \"hex\": \"xyz\"}}\n"
      "{\"app\": \"openURL\", \"url\": \"\"}\n"
      "{\"call\": \"ActivityController.listOfActivities\", \"id\": \"4\"}\n"
      "{\"quit\": true}\n"
      "{\"call\": \"ActivityController.listOfActivities\", \"id\": \"5\"}\n");
  // Of the fourteen lines before quit, all but the good launch and the calls with ids 3 and 4 are
  // expected to give one error each: 14 - 3 = 11.
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(withKey(run, "error").size(), 11u);
  // Arguments of the wrong type reach JavaScript as a rejection, not a
  // scenario error.
  ASSERT_NE(resultOf(run, "3"), nullptr);
  EXPECT_TRUE(resultOf(run, "3")->contains("rejected"));
  ASSERT_NE(resultOf(run, "4"), nullptr);
  // An empty list shows that the rejected start with 42 left no activity behind.
  EXPECT_EQ((*resultOf(run, "4"))["resolved"], json::array());
  EXPECT_EQ(resultOf(run, "5"), nullptr);  // nothing runs after quit
}

// Plays the demonstration scenario named by a macro and checks the story it tells: the launch log
// first, the token events of two starts, three renders and a successful stop.
TEST_F(ScenarioRunnerTest, demonstrationShowsTheRoadOfOneLiveActivity) {
  std::ifstream file(TESSALY_DEMO_SCENARIO);
  std::stringstream text;
  text << file.rdbuf();
  const RunnerRun run = play(text.str());
  ASSERT_EQ(run.exitStatus, 0);
  // gtest builds the streamed message only when the expectation fails, so [0] is read only when
  // there is at least one error.
  EXPECT_TRUE(withKey(run, "error").empty()) << withKey(run, "error")[0].dump();
  // The very first output line must be the launch's system log, so nothing may be written ahead of
  // it.
  EXPECT_EQ(run.lines.front(), (json{{"log", {{"sink", "system"}, {"line", "[TessalyRN] launch"}}}}));

  std::vector<std::string> tokenEvents;
  for (const auto& e : withKey(run, "event")) {
    // Collects the body type of each live-activity token event in output order; other events are
    // skipped.
    if (e["event"]["name"] == "onLiveActivityTokenEvent") tokenEvents.push_back(e["event"]["body"]["type"]);
  }
  // Two starts with their tokens, the older one ended as a duplicate, a new
  // token, and the stop.
  EXPECT_EQ(std::count(tokenEvents.begin(), tokenEvents.end(), "ended"), 2);
  EXPECT_GE(std::count(tokenEvents.begin(), tokenEvents.end(), "started"), 1);
  EXPECT_GE(std::count(tokenEvents.begin(), tokenEvents.end(), "update"), 3);

  const auto renders = withKey(run, "render");
  // Exactly three renders: a fresh lock-screen one, one with the Dynamic Island, and a last one
  // that is stale.
  ASSERT_EQ(renders.size(), 3u);
  EXPECT_FALSE(renders[0]["render"]["stale"]);
  EXPECT_TRUE(renders[0]["render"]["tree"].contains("lockScreen"));
  EXPECT_TRUE(renders[1]["render"]["tree"].contains("dynamicIsland"));
  EXPECT_TRUE(renders[2]["render"]["stale"]);  // past its unlock time
  // The tree itself must change between the first and the stale render, not only the stale flag.
  EXPECT_NE(renders[0]["render"]["tree"], renders[2]["render"]["tree"]);

  ASSERT_NE(resultOf(run, "stop"), nullptr);
  // The stop call is found by its id "stop" and must resolve with isSuccess true.
  EXPECT_EQ((*resultOf(run, "stop"))["resolved"]["isSuccess"], true);
}

// Uses one sandbox for two runs: the first sets identifiers and a breadcrumb, forces a crash and
// must die by a signal with a crash report left in the caches; the second, pointed at the local
// TLS server, must upload that report once and remove it.
TEST_F(ScenarioRunnerTest, aCrashIsUploadedByTheNextRunOverTheSameSandbox) {
  tessaly::testing::TestTlsServer server(dir_ / "server");
  const std::string sandbox = (dir_ / "sandbox").string();
  const json launch = {{"launch", {{"mode", "app"}, {"sandbox", sandbox}}}};
  // The call with id "after" follows the crash, so it must give no result.
  const RunnerRun crashed = play(launch.dump() + "\n" +
                           "{\"call\": \"NativeCrashLogger.setIdentifiers\", \"args\": [{\"userId\": \"u-7\"}]}\n"
                           "{\"call\": \"NativeCrashLogger.addBreadcrumb\", \"args\": [{\"message\": \"opened\"}]}\n"
                           "{\"call\": \"NativeCrashLogger.forceCrash\", \"args\": [\"exception\"]}\n"
                           "{\"advance\": 200}\n"
                           "{\"call\": \"NativeCrashLogger.debug\", \"id\": \"after\"}\n");
  EXPECT_NE(crashed.signal, 0);
  EXPECT_EQ(resultOf(crashed, "after"), nullptr);
  // ASSERT, since the relaunch below can only upload a report that was written.
  ASSERT_TRUE(fs::exists(fs::path(sandbox) / "Library" / "Caches" / "crash-report.json"));

  // The relaunch adds the TLS server's host and names its certificate file as trusted, so the
  // upload goes to that server.
  const json relaunch = {{"launch",
                          {{"mode", "app"},
                           {"sandbox", sandbox},
                           {"eventHost", server.host()},
                           {"eventTrustedCA", server.certificateFile().string()}}}};
  // The settle line lets the upload finish before quit.
  const RunnerRun uploaded = play(relaunch.dump() + "\n{\"settle\": true}\n{\"quit\": true}\n");
  EXPECT_EQ(uploaded.exitStatus, 0);
  // Exactly one request reached the server, at the events path.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/api/1/ahoy/events");
  bool sawUpload = false;
  for (const auto& e : withKey(uploaded, "event")) {
    if (e["event"]["module"] == "NativeCrashLogger" && e["event"]["name"] == "onUpload") sawUpload = true;
  }
  EXPECT_TRUE(sawUpload);
  // After a successful upload the report is gone; in the next test a failed upload keeps it.
  EXPECT_FALSE(fs::exists(fs::path(sandbox) / "Library" / "Caches" / "crash-report.json"));
}

// The two crash scenario files, over a sandbox of the test's own: the
// second run's upload finds no server, says so, and keeps the report.
TEST_F(ScenarioRunnerTest, theCrashScenariosCrashAndThenFailToUploadToAnAbsentHost) {
  // Reads a scenario file and replaces every occurrence of the fixed sandbox path with this test's
  // own sandbox, so both runs share it and nothing is written at the fixed path.
  const auto scenario = [this](const char* name) {
    std::ifstream file(fs::path(TESSALY_SCENARIO_DIR) / name);
    std::stringstream text;
    text << file.rdbuf();
    std::string lines = text.str();
    const std::string fixed = "/tmp/tessaly-crash-demo";
    // Each search starts again from the front of the string until no occurrence is left.
    for (auto at = lines.find(fixed); at != std::string::npos; at = lines.find(fixed)) {
      lines.replace(at, fixed.size(), (dir_ / "sandbox").string());
    }
    return lines;
  };
  // crash.jsonl must end the runner by a signal.
  EXPECT_NE(play(scenario("crash.jsonl")).signal, 0);
  const RunnerRun upload = play(scenario("crash-upload.jsonl"));
  EXPECT_EQ(upload.exitStatus, 0);
  EXPECT_TRUE(withKey(upload, "error").empty());
  std::vector<json> failures;
  for (const auto& e : withKey(upload, "event")) {
    if (e["event"]["name"] == "onUploadFailed") failures.push_back(e["event"]["body"]);
  }
  // Exactly one upload failure, with this message, because the scenario's host has no server.
  EXPECT_EQ(failures, (std::vector<json>{{{"error", "Could not connect to the server."}}}));
  // A failed upload keeps the report for a later run.
  EXPECT_TRUE(fs::exists(dir_ / "sandbox" / "Library" / "Caches" / "crash-report.json"));
}

// Plays the scenes scenario and checks the order of boot splash, quick action, scene connection
// and URL lines, the hide result, the handled shortcut, and the windows of the scene taken over.
TEST_F(ScenarioRunnerTest, scenesTakeOverAndTheBootSplashWaitsForContent) {
  std::ifstream file(TESSALY_SCENES_SCENARIO);
  std::stringstream text;
  text << file.rdbuf();
  const RunnerRun run = play(text.str());
  ASSERT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(withKey(run, "error").empty()) << withKey(run, "error")[0].dump();

  // The quick action is seen before the scene's window, the URL after it.
  std::vector<std::string> order;
  // Labels each output line that matters; a line gets at most one label, from the first branch
  // that matches, and other lines are skipped.
  for (const auto& l : run.lines) {
    // A launch line whose shortcutItem is null is not counted as the quick action.
    if (l.contains("quickActions") && l["quickActions"].contains("didFinishLaunching") &&
        !l["quickActions"]["didFinishLaunching"]["shortcutItem"].is_null()) {
      order.push_back("quick action");
    } else if (l.contains("log") && l["log"]["line"] == "[TessalyRN] scene connected") {
      // The exact log line of the scene connecting.
      order.push_back("connected");
    } else if (l.contains("linking") && l["linking"].value("by", "") == "reactNative" &&
               l["linking"]["url"] == "tessaly://series/42/read") {
      // Counted only for this exact URL delivered on the React Native side; value("by", "") reads
      // a missing "by" as empty instead of going through operator[].
      order.push_back("url");
    } else if (l.contains("log") && l["log"]["line"].get<std::string>().rfind("[TessalyRN] boot splash", 0) == 0) {
      order.push_back(l["log"]["line"]);
    } else if (l.contains("bootSplash")) {
      order.push_back("hidden");
    }
  }
  // The splash covers the root view first; the quick action comes before the scene connects and
  // the URL after it; the splash stays while nothing is drawn, then hides over the first screen.
  EXPECT_EQ(order, (std::vector<std::string>{"[TessalyRN] boot splash over the root view", "quick action", "connected",
                                             "url", "[TessalyRN] boot splash stays: RN has drawn nothing yet",
                                             "[TessalyRN] boot splash hides over RN's first screen", "hidden"}));
  ASSERT_NE(resultOf(run, "hide"), nullptr);
  EXPECT_EQ((*resultOf(run, "hide"))["resolved"], true);
  EXPECT_EQ(withKey(run, "shortcut").at(0)["shortcut"]["handled"], true);

  const auto scenes = withKey(run, "scene");
  ASSERT_FALSE(scenes.empty());
  // The second-to-last scene line is the external display's, still with the host's delegate; the
  // last is the scene whose delegate the React Native side took over.
  EXPECT_EQ(scenes[scenes.size() - 2]["scene"]["delegate"], "<HostSceneDelegate>");  // the external display
  const json& takenOver = scenes.back()["scene"];
  EXPECT_EQ(takenOver["delegate"], "<TessalyRNSceneDelegate>");
  // The taken-over scene has two windows: the old one hidden and not key, then the React Native
  // one visible and key.
  EXPECT_EQ(takenOver["windows"], (json::array({{{"reactNative", false}, {"key", false}, {"hidden", true}},
                                                {{"reactNative", true}, {"key", true}, {"hidden", false}}})));
}

// Launches with bootSplash false and feeds malformed scene and draw lines, checking the error
// count, the log line that says there is no boot splash, and that hide still resolves true.
TEST_F(ScenarioRunnerTest, withoutTheStoryboardThereIsNoBootSplashAndBadSceneLinesAreErrors) {
  const RunnerRun run = play(
      "{\"scene\": {}}\n"
      "{\"launch\": {\"mode\": \"app\", \"bootSplash\": false}}\n"
      "{\"scene\": {\"role\": \"car\"}}\n"
      "{\"scene\": {\"urls\": [\"not a url\"]}}\n"
      "{\"scene\": {\"action\": \"openURL\", \"id\": \"nowhere\"}}\n"
      "{\"scene\": {\"action\": \"fly\"}}\n"
      "{\"draw\": {\"frame\": [0, 0], \"color\": \"#fff\"}}\n"
      "{\"draw\": {\"frame\": [0, 0, 10, 10], \"color\": \"#ggffff\"}}\n"
      "{\"scene\": {}}\n"
      "{\"scene\": {}}\n"
      "{\"call\": \"RNBootSplash.hide\", \"id\": \"hide\"}\n"
      "{\"quit\": true}\n");
  EXPECT_EQ(run.exitStatus, 0);
  // Eight errors among the nine scene and draw lines, the one before launch included.
  EXPECT_EQ(withKey(run, "error").size(), 8u);
  bool noSplashLine = false;
  for (const auto& l : run.lines) {
    if (l.contains("log") && l["log"]["line"] == "[TessalyRN] no BootSplash.storyboardc in the app: no boot splash") {
      noSplashLine = true;
    }
    // With no splash, the "stays" line must appear on no line at all.
    EXPECT_FALSE(l.contains("log") && l["log"]["line"] == "[TessalyRN] boot splash stays: RN has drawn nothing yet");
  }
  EXPECT_TRUE(noSplashLine);
  ASSERT_NE(resultOf(run, "hide"), nullptr);
  EXPECT_EQ((*resultOf(run, "hide"))["resolved"], true);
}

// Checks that a sandbox the runner makes for itself is removed whether the run ends by a quit line
// or at end of input, and that a sandbox named in the launch stays.
TEST_F(ScenarioRunnerTest, theRunnerRemovesTheSandboxItMadeWhenItQuits) {
  struct Case {
    const char* name;
    const char* ending;
  };
  const Case cases[] = {{"quit line", "{\"quit\": true}\n"}, {"end of input", ""}};
  const fs::path temporary = dir_ / "tmp";
  fs::create_directories(temporary);
  // With TMPDIR pointing at an empty folder of the test, the emptiness check below sees whether a
  // run left anything there; TMPDIR is unset after the loop so later tests get the usual temporary
  // folder.
  ASSERT_EQ(::setenv("TMPDIR", temporary.c_str(), 1), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunnerRun run = play(std::string("{\"launch\": {\"mode\": \"app\"}}\n{\"settle\": true}\n") + c.ending);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(withKey(run, "error").empty());
    // Holds only if whatever the run created under TMPDIR is gone once it exits.
    EXPECT_TRUE(fs::is_empty(temporary));
  }
  ::unsetenv("TMPDIR");

  // A sandbox that the scenario names stays.
  const fs::path named = dir_ / "named";
  // No settle and no quit: this run ends at end of input.
  const RunnerRun run = play(json{{"launch", {{"mode", "app"}, {"sandbox", named.string()}}}}.dump() + "\n");
  EXPECT_TRUE(withKey(run, "error").empty());
  // Bundles, laid out by the launch, is still there after the run.
  EXPECT_TRUE(fs::exists(named / "Bundles"));
}

// What an edit of the sandbox between two runs may plant where the device
// keeps its own folders and files, and what the next run does about it: a
// layout of the wrong kind (a link or a file where it has a folder, a link
// or a folder where it has a file) is a damaged sandbox and nothing is
// launched; otherwise the run goes on, writes through no link and removes no
// folder tree on the strength of a name read from a file. In every case a
// folder outside the sandbox stays exactly as it was.
TEST_F(ScenarioRunnerTest, plantedLinksAndFilesNeverLetARunReachOutsideTheSandbox) {
  namespace planted = platform::testing;
  // A first run lays out a complete sandbox; each case below starts from a copy of it.
  const fs::path laidOut = dir_ / "laid-out";
  ASSERT_EQ(play(json{{"launch", {{"mode", "app"}, {"sandbox", laidOut.string()}}}}.dump() + "\n").exitStatus, 0);
  const std::string marro = "AppGroups/group.org.reactjs.native.Quorra.App.Marro";
  const std::string javaScript = "Bundles/Tessaly.app/Frameworks/TessalyRN.framework/main.jsbundle";
  const std::string sessionFolder = "Library/BackgroundTransfers/com.quorra.app.live-activity-covers";
  // Returns a planting step that puts a symbolic link at the sandbox path at, pointing at target
  // inside the outside folder; an empty target names the outside folder itself.
  const auto linkTo = [](const std::string& at, const std::string& target) {
    return [at, target](const fs::path& sandbox, const fs::path& outside) {
      planted::plantLink(sandbox / at, outside / target);
    };
  };
  // A finished transfer whose stored file names something outside.
  const auto taskFileNaming = [sessionFolder](std::function<std::string(const fs::path&)> file) {
    return [sessionFolder, file](const fs::path& sandbox, const fs::path& outside) {
      const json task = {{"id", 1},
                         {"url", "http://127.0.0.1:9/cover.png"},
                         {"description", ""},
                         {"state", "finished"},
                         {"error", {{"domain", "NSURLErrorDomain"}, {"code", -1004}, {"description", "refused"}}},
                         {"file", file(outside)}};
      platform::FileManager::writeAtomically(sandbox / sessionFolder / "tasks.json",
                                             json{{"tasks", {task}}, {"nextId", 2}}.dump());
    };
  };
  // Replaces the sandbox path at with a folder holding a subfolder, so a path expected to be a
  // regular file is a non-empty folder.
  const auto folderAt = [](const std::string& at) {
    return [at](const fs::path& sandbox, const fs::path&) {
      fs::remove(sandbox / at);
      fs::create_directories(sandbox / at / "inside");
    };
  };
  // Returns a check that the sandbox path is a regular file, naming the path on failure.
  const auto regularFileAt = [](const std::string& at) {
    return [at](const fs::path& sandbox) { EXPECT_TRUE(platform::FileManager::isRegularFile(sandbox / at)) << at; };
  };
  using Plant = std::function<void(const fs::path& sandbox, const fs::path& outside)>;
  using Check = std::function<void(const fs::path& sandbox)>;
  // One planted layout: how to plant it, the path and kind a refused launch must report, lines
  // after the probe, launch fields to merge, and an optional check on the sandbox afterwards.
  struct Case {
    std::string name;
    Plant plant;
    // The path the launch names as damaged, and what it is not; none when
    // the launch goes on.
    std::string damaged;
    std::string isNot;
    std::string lines;  // after the launch
    json launch;        // more fields of the launch
    Check check;
  };
  // Builds a case whose launch must be refused as a damaged sandbox; lines, launch fields and
  // check default to none.
  const auto refused = [](std::string name, Plant plant, std::string damaged, std::string isNot,
                          std::string lines = "", json launch = json::object(), Check check = nullptr) {
    return Case{std::move(name), std::move(plant), std::move(damaged), std::move(isNot),
                std::move(lines), std::move(launch), std::move(check)};
  };
  // Builds a case whose launch must go on; damaged stays empty, which the loop reads as "expect no
  // damaged error".
  const auto goesOn = [](std::string name, Plant plant, std::string lines, Check check = nullptr) {
    return Case{std::move(name), std::move(plant), "", "", std::move(lines), json::object(), std::move(check)};
  };
  const std::string crumb = "{\"call\": \"NativeCrashLogger.addBreadcrumb\", \"args\": [{\"m\": 1}]}\n";
  // Folders planted as links, files, or a FIFO; files planted as links, folders, a FIFO or a
  // socket; and two stored transfers naming a folder outside. Every case must leave the outside
  // tree as it was.
  const Case cases[] = {
      refused("the app-group container is a link", linkTo(marro, ""), marro, "a folder",
              "{\"call\": \"ActivityController.saveImageToSharedGroup\", \"args\": [\"http://127.0.0.1:9/a.png\"]}\n"),
      refused("the caches are a link", linkTo("Library/Caches", ""), "Library/Caches", "a folder", crumb),
      refused("the library is a link", linkTo("Library", ""), "Library", "a folder", crumb),
      refused("the preferences are a link", linkTo("Library/Preferences", ""), "Library/Preferences", "a folder"),
      refused("tmp is a link", linkTo("tmp", ""), "tmp", "a folder"),
      refused("a transfer session's folder is a link", linkTo(sessionFolder, "sub"), sessionFolder, "a folder"),
      refused("the main bundle is a link", linkTo("Bundles/Tessaly.app", "sub"), "Bundles/Tessaly.app", "a folder"),
      refused("the app-group container is a file",
              [&](const fs::path& sandbox, const fs::path&) {
                fs::remove_all(sandbox / marro);
                platform::FileManager::writeAtomically(sandbox / marro, "a file");
              },
              marro, "a folder"),
      refused("the caches are a FIFO",
              [](const fs::path& sandbox, const fs::path&) {
                // The caches' path holds a FIFO, which is no folder.
                planted::plant(planted::PlantedFile::Fifo, sandbox / "Library/Caches", "");
              },
              "Library/Caches", "a folder"),
      refused("the JavaScript bundle is a folder",
              [&](const fs::path& sandbox, const fs::path&) {
                fs::remove(sandbox / javaScript);
                fs::create_directories(sandbox / javaScript / "inside");
              },
              javaScript, "a regular file"),
      refused("the JavaScript bundle is a link", linkTo(javaScript, "witness.txt"), javaScript, "a regular file"),
      refused("the boot splash is a folder and the launch has none",
              [](const fs::path& sandbox, const fs::path&) {
                // Replaces the storyboard file with a folder holding inside.json; the launch turns
                // the boot splash off yet must still refuse, and the check afterwards finds
                // inside.json still a regular file.
                const fs::path storyboard = sandbox / "Bundles/Tessaly.app/BootSplash.storyboardc";
                fs::remove(storyboard);
                platform::FileManager::writeAtomically(storyboard / "inside.json", "{}");
              },
              "Bundles/Tessaly.app/BootSplash.storyboardc", "a regular file", "", {{"bootSplash", false}},
              regularFileAt("Bundles/Tessaly.app/BootSplash.storyboardc/inside.json")),
      refused("the runner's lock is a link", linkTo("tessaly-sim.lock", "witness.txt"), "tessaly-sim.lock",
              "a regular file"),
      goesOn("a stored transfer names a folder outside by climbing",
             taskFileNaming([](const fs::path&) { return "../../../../outside/sub"; }), "{\"settle\": true}\n"),
      goesOn("a stored transfer names a folder outside by its path",
             taskFileNaming([](const fs::path& outside) { return (outside / "sub").string(); }),
             "{\"settle\": true}\n"),
      refused("the user defaults are a link", linkTo("Library/Preferences/defaults.json", "witness.txt"),
              "Library/Preferences/defaults.json", "a regular file"),
      refused("the crash logger's state is a link",
              linkTo("Library/Caches/native-crash-logger-state.json", "witness.txt"),
              "Library/Caches/native-crash-logger-state.json", "a regular file"),
      refused("the user defaults are a folder", folderAt("Library/Preferences/defaults.json"),
              "Library/Preferences/defaults.json", "a regular file"),
      refused("the crash logger's state is a folder", folderAt("Library/Caches/native-crash-logger-state.json"),
              "Library/Caches/native-crash-logger-state.json", "a regular file"),
      refused("a session's task file is a folder", folderAt(sessionFolder + "/tasks.json"),
              sessionFolder + "/tasks.json", "a regular file"),
      refused("a session's task file is a FIFO",
              [&](const fs::path& sandbox, const fs::path&) {
                fs::create_directories(sandbox / sessionFolder);
                planted::plant(planted::PlantedFile::Fifo, sandbox / sessionFolder / "tasks.json", "");
              },
              sessionFolder + "/tasks.json", "a regular file"),
      refused("the runner's lock is a socket",
              [](const fs::path& sandbox, const fs::path&) {
                // Replaces the lock with a bound Unix socket, a file that is not a regular file.
                fs::remove(sandbox / "tessaly-sim.lock");
                // A relative name: the whole path may pass a socket address's length.
                const fs::path here = fs::current_path();
                fs::current_path(sandbox);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strcpy(address.sun_path, "tessaly-sim.lock");
                // Binding creates the socket file, and closing the descriptor leaves that file in
                // place.
                EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
                ::close(fd);
                fs::current_path(here);
              },
              "tessaly-sim.lock", "a regular file"),
      goesOn("the crash report's temporary is a link",
             linkTo("Library/Caches/crash-report.json.tmp-crash", "witness.txt"),
             "{\"call\": \"NativeCrashLogger.start\", \"args\": [true]}\n"
             "{\"call\": \"NativeCrashLogger.forceCrash\", \"args\": [\"abort\"]}\n{\"advance\": 200}\n",
             regularFileAt("Library/Caches/crash-report.json")),
  };
  // Each case gets a fresh root named after it, a copy of the laid-out sandbox, witness files
  // outside and its plant; the outside tree is snapshotted after planting, so only changes made by
  // the run count.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_ / c.name, sandbox = root / "sandbox", outside = root / "outside";
    fs::create_directories(root);
    fs::copy(laidOut, sandbox, fs::copy_options::recursive);
    // witness.txt is a link target, the unrelated temporary is named like a crash-report
    // temporary, cover.png holds a real PNG, and sub/inside.txt makes a folder whose removal would
    // show.
    platform::FileManager::writeAtomically(outside / "witness.txt", "outside");
    platform::FileManager::writeAtomically(outside / "crash-report.json.tmp-unrelated", "another program's");
    platform::FileManager::writeAtomically(outside / "cover.png",
                                           planted::pngFile(planted::solid(8, 8, planted::kGreen)));
    platform::FileManager::writeAtomically(outside / "sub" / "inside.txt", "inside");
    c.plant(sandbox, outside);
    const auto before = planted::treeOf(outside);

    json launch = {{"mode", "app"}, {"sandbox", sandbox.string()}};
    // update merges the case's fields over mode and sandbox, for example bootSplash false.
    launch.update(c.launch);
    // The probe call right after the launch shows whether the runner took any calls.
    const RunnerRun run = play(json{{"launch", launch}}.dump() +
                               "\n{\"call\": \"ActivityController.listOfActivities\", \"id\": \"probe\"}\n" + c.lines);
    // No case may change anything under outside, refused or not.
    EXPECT_EQ(planted::treeOf(outside), before);
    const auto errors = withKey(run, "error");
    if (!c.damaged.empty()) {
      // Takes at most the first two errors, so a run with fewer fails the comparison instead of
      // reading past the end.
      const std::vector<json> firstTwo(errors.begin(), errors.begin() + std::min<std::size_t>(2, errors.size()));
      EXPECT_EQ(firstTwo, (std::vector<json>{
                              {{"error", "damaged sandbox: " + (sandbox / c.damaged).string() + " is not " + c.isNot}},
                              {{"error", "not launched: start with a \"launch\" line"}}}));
      // No log line at all means nothing of the launch ran before the refusal.
      EXPECT_TRUE(withKey(run, "log").empty());  // nothing of the launch ran
    } else {
      ASSERT_NE(resultOf(run, "probe"), nullptr);
      // rfind from position 0 tests the prefix: a case that goes on may give other errors, but
      // none may begin with "damaged".
      for (const auto& e : errors) EXPECT_EQ(e["error"].get<std::string>().rfind("damaged", 0), std::string::npos) << e;
    }
    // The case's own check runs on the sandbox after the outside comparison.
    if (c.check) c.check(sandbox);
  }
}

// A folder of the layout swapped for a link to a folder outside while the
// runner runs: the cover's save fails as "file_write", a stored cover whose
// download then fails removes nothing, the crash logger and the defaults
// write nothing there, and the extension draws the logo. The folder outside
// stays byte for byte as it was.
TEST_F(ScenarioRunnerTest, aFolderSwappedForALinkDuringARunLeadsNothingOutside) {
  namespace planted = platform::testing;
  // Drives a live runner, swaps a sandbox folder for a link to an outside folder between two
  // batches of lines, and checks that saves, a failed download, the crash logger, the defaults and
  // a render leave the outside folder unchanged.
  tessaly::testing::CoverServer server;
  const std::string png = tessaly::testing::pngBytes(10, 10);
  const std::string marro = "AppGroups/group.org.reactjs.native.Quorra.App.Marro";
  // Formats one call line with its method, arguments and id.
  const auto call = [](const std::string& method, json args, const std::string& id) {
    return json{{"call", method}, {"args", std::move(args)}, {"id", id}}.dump() + "\n";
  };
  const auto save = [&](const std::string& path, const std::string& id) {
    return call("ActivityController.saveImageToSharedGroup", {server.url(path)}, id);
  };
  // A countdown state whose cover names victim.png, which drawsCover looks for in a render.
  const json state = {
      {"type", "countdown"},
      {"createdAt", 1767225540000},
      {"series",
       {{"title", "T"}, {"cover", "victim.png"}, {"nextReleaseTs", 1767229200000}, {"episodeId", 12}, {"seriesId", "42"}}},
      {"continueButton", {{"label", "Continue"}, {"link", "tessaly://series/42/continue"}}},
      {"translation",
       {{"chapter_id", "Chapter 12"}, {"next_chapter_in", "Next chapter in"}, {"unlocked", "Unlocked"},
        {"unlocks_in", "Unlocks in"}, {"next_chapter", "Next chapter"}, {"read", "Read"}}}};
  // The compact dump has no spaces, so the search for the exact "file":"victim.png" pair finds the
  // cover entry wherever it sits in the tree.
  const auto drawsCover = [](const json& render) {
    return render.dump().find("\"file\":\"victim.png\"") != std::string::npos;
  };
  struct Case {
    std::string folder;  // swapped for a link to the folder outside
    bool container;      // the covers' container goes with it
  };
  // The first two swaps take the covers' container with them; the other three move only library
  // folders.
  const Case cases[] = {
      {marro, true}, {"AppGroups", true}, {"Library/Caches", false}, {"Library/Preferences", false}, {"Library", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // Replies are set again for each case, since the previous case left victim.png answering 404.
    server.reply("/covers/victim.png", png);
    server.reply("/covers/cover.png", png);
    // The folder's last name keeps every case's root distinct.
    const fs::path root = dir_ / fs::path(c.folder).filename(), sandbox = root / "sandbox", outside = root / "outside";
    // What each folder of the way would hold, outside.
    for (const fs::path& folder : {outside, outside / "group.org.reactjs.native.Quorra.App.Marro",
                                   outside / "Caches", outside / "Preferences"}) {
      // Every decoy is written into the outside folder and each subfolder a swapped link could
      // lead a write to; victim.png gets real PNG bytes and the rest the text "outside".
      for (const char* name : {"victim.png", "cover.png", "defaults.json", "native-crash-logger-state.json",
                               "crash-report.json"}) {
        ASSERT_TRUE(platform::FileManager::writeAtomically(folder / name, name == std::string("victim.png") ? png : "outside"));
      }
    }
    // Snapshot before any run, so anything written through the link shows.
    const auto before = planted::treeOf(outside);

    // A runner that stays alive between sends, so the sandbox can be changed while it runs.
    LiveRunner runner;
    ASSERT_TRUE(runner.send(json{{"launch", {{"mode", "app"}, {"sandbox", sandbox.string()}}}}.dump() + "\n" +
                            save("/covers/victim.png", "stored") +
                            call("ActivityController.start", {state.dump()}, "start") +
                            "{\"render\": {\"surface\": \"lockScreen\"}}\n"));
    // The first batch must store the cover and render it before the swap; otherwise the later
    // checks would show nothing.
    const auto stored = runner.resultOf("stored");
    ASSERT_TRUE(stored);
    ASSERT_EQ((*stored)["resolved"]["isSuccess"], true) << stored->dump();
    const auto drawn = runner.lineWith("render");
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(drawsCover(*drawn));

    // Moves the real folder aside instead of deleting it, then plants the link under its name.
    fs::rename(sandbox / c.folder, sandbox / (c.folder + "-moved"));
    planted::plantLink(sandbox / c.folder, outside);
    // From here victim.png answers 404, so downloading it again fails.
    server.reply("/covers/victim.png", "gone", "text/plain", 404);
    // Second batch: a fresh cover, the now-missing victim, the crash logger started and written
    // to, the download reports, a render, and a last list call.
    ASSERT_TRUE(runner.send(save("/covers/cover.png", "cover") + save("/covers/victim.png", "gone") +
                            call("NativeCrashLogger.start", {true}, "crashes") +
                            call("NativeCrashLogger.addBreadcrumb", {{{"m", 1}}}, "crumb") +
                            call("NativeCrashLogger.debug", json::array(), "debug") +
                            call("ActivityController.consumeCoverDownloadReports", json::array(), "reports") +
                            "{\"render\": {\"surface\": \"lockScreen\"}}\n" +
                            call("ActivityController.listOfActivities", json::array(), "end")));
    const auto cover = runner.resultOf("cover");
    ASSERT_TRUE(cover);
    const auto reports = runner.resultOf("reports");
    ASSERT_TRUE(reports);
    const auto render = runner.lineWith("render");
    ASSERT_TRUE(render);
    ASSERT_TRUE(runner.resultOf("end"));
    // Only when the container moved must the new save fail, a file_write report appear and the
    // render stop drawing the cover; for the library swaps only the outside comparison applies.
    if (c.container) {
      EXPECT_EQ((*cover)["resolved"]["isSuccess"], false) << cover->dump();
      std::vector<std::string> reasons;
      for (const auto& r : (*reports)["resolved"]) reasons.push_back(r.value("reason", ""));
      EXPECT_NE(std::find(reasons.begin(), reasons.end(), "file_write"), reasons.end()) << reports->dump();
      EXPECT_FALSE(drawsCover(*render)) << render->dump();
    }
    // The runner must exit with status 0 before the outside tree is compared.
    EXPECT_EQ(runner.finish().exitStatus, 0);
    EXPECT_EQ(planted::treeOf(outside), before);
  }
}

// What atomic writes of a killed runner left beside the system's files goes
// at the next launch: their temporaries, regular files only, in the folders
// where the system writes; nothing else of those folders, nor any other.
TEST_F(ScenarioRunnerTest, theLaunchRemovesTheTemporariesAKilledRunLeftAndNothingElse) {
  // Checks that a launch removes regular-file temporaries left beside the system's own files, and
  // nothing else.
  const fs::path sandbox = dir_ / "sandbox";
  const std::string session = "Library/BackgroundTransfers/com.quorra.app.live-activity-covers";
  // A first run lays out the folders the temporaries go in.
  ASSERT_EQ(play(json{{"launch", {{"mode", "app"}, {"sandbox", sandbox.string()}}}}.dump() + "\n").exitStatus, 0);
  // Each is a system file's name, ".tmp-" and a non-empty suffix, in the folder where that file
  // lives.
  const std::vector<std::string> leftovers = {
      "Library/Preferences/defaults.json.tmp-5f3a9c0d",
      session + "/tasks.json.tmp-1",
      "Library/Caches/native-crash-logger-state.json.tmp-77",
      "Bundles/Tessaly.app/Info.json.tmp-2",
      "Bundles/Tessaly.app/Frameworks/TessalyRN.framework/Info.json.tmp-3",
  };
  // Kept: a temporary of a non-system file, an empty suffix, a near-miss name, a name in tmp, and
  // a folder named like a temporary.
  const std::vector<std::string> kept = {
      "Library/Preferences/notes.json.tmp-1", "Library/Preferences/defaults.json.tmp-",
      "Library/Preferences/defaults.jsonx.tmp-1", "Library/Preferences/other.json", "tmp/defaults.json.tmp-1",
      session + "/tasks.json.tmp-folder/inside",
  };
  // writeAtomically creates each file with its parents; ASSERT stops the test if one cannot be
  // made.
  for (const auto& name : leftovers) ASSERT_TRUE(platform::FileManager::writeAtomically(sandbox / name, "partial"));
  for (const auto& name : kept) ASSERT_TRUE(platform::FileManager::writeAtomically(sandbox / name, "kept"));
  const RunnerRun run = play(json{{"launch", {{"mode", "app"}, {"sandbox", sandbox.string()}}}}.dump() + "\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(withKey(run, "error").empty());
  // symlink_status also sees a dangling link, so exists is false only when nothing at all is left
  // at the name.
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(fs::symlink_status(sandbox / name))) << name;
  // Each kept file still reads "kept", so it was neither removed nor rewritten.
  for (const auto& name : kept) EXPECT_EQ(platform::FileManager::readFile(sandbox / name), "kept") << name;
}

// A phone runs one instance of an app: while one runner has launched over a
// sandbox, a second one's launch is refused and changes nothing there.
TEST_F(ScenarioRunnerTest, aSecondRunnerCannotLaunchOverASandboxInUse) {
  // Holds a sandbox with a live runner, tries a second launch over it, then checks the first is
  // unaffected and the sandbox is free once the first ends.
  const fs::path sandbox = dir_ / "sandbox";
  const std::string launch = json{{"launch", {{"mode", "app"}, {"sandbox", sandbox.string()}}}}.dump() + "\n";
  // A breadcrumb call whose argument and id both carry the given name.
  const auto crumb = [](const char* id) {
    return json{{"call", "NativeCrashLogger.addBreadcrumb"}, {"args", {{{"by", id}}}}, {"id", id}}.dump() + "\n";
  };
  LiveRunner first;
  ASSERT_TRUE(first.send(launch + crumb("first")));
  ASSERT_TRUE(first.resultOf("first"));
  // Snapshot after the first runner answered its breadcrumb, so only the second run's changes
  // count.
  const auto before = platform::testing::treeOf(sandbox);

  // The second run exits normally with exactly two errors: sandbox in use, then not launched for
  // its call.
  const RunnerRun second = play(launch + crumb("second"));
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(withKey(second, "error"),
            (std::vector<json>{{{"error", "sandbox in use: another runner has launched over " + sandbox.string()}},
                               {{"error", "not launched: start with a \"launch\" line"}}}));
  EXPECT_TRUE(withKey(second, "log").empty());
  EXPECT_EQ(platform::testing::treeOf(sandbox), before);

  // The first goes on alone; once it has ended, the sandbox is free again.
  ASSERT_TRUE(first.send("{\"call\": \"NativeCrashLogger.debug\", \"id\": \"debug\"}\n"));
  const auto debug = first.resultOf("debug");
  ASSERT_TRUE(debug);
  // One breadcrumb, the first runner's own: the refused run added none.
  EXPECT_EQ((*debug)["returned"]["breadcrumbCount"], 1);
  EXPECT_EQ(first.finish().exitStatus, 0);
  // Once the first has finished, a third run launches over the same sandbox without errors.
  const RunnerRun third = play(launch + crumb("third"));
  EXPECT_TRUE(withKey(third, "error").empty());
  EXPECT_NE(resultOf(third, "third"), nullptr);
}

// However a background launch reaches the foreground, the stand-in moves as
// a phone does (will-enter-foreground first), so launch health reports it.
TEST_F(ScenarioRunnerTest, aBackgroundLaunchReportsTheForegroundWhicheverWayItGetsThere) {
  // Launches in the background and checks, for each way to the foreground, the launch-health
  // selectors the host logged and how many foreground log lines appear.
  struct Case {
    const char* name;
    std::string lines;
    std::vector<std::string> reports;  // after "launchStarted" and "launchedInBackground"
  };
  const std::string scene = "{\"windowScene\": {\"name\": \"main\"}}\n";
  // Becoming active reports foreground then healthy; resigning active or a scene asking for
  // foregroundActive reports foreground only; a scene left in the background reports nothing more.
  const Case cases[] = {
      {"the app becomes active", "{\"app\": \"becomeActive\"}\n", {"launchedInForeground", "becameHealthy"}},
      {"the app resigns active", "{\"app\": \"resignActive\"}\n", {"launchedInForeground"}},
      {"a scene connects, then the app becomes active", scene + "{\"app\": \"becomeActive\"}\n",
       {"launchedInForeground", "becameHealthy"}},
      {"a scene connects and asks for the foreground",
       "{\"windowScene\": {\"name\": \"main\", \"state\": \"foregroundActive\"}}\n", {"launchedInForeground"}},
      {"a scene connects and stays in the background", scene, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunnerRun run = play("{\"launch\": {\"mode\": \"app\", \"background\": true}}\n" + c.lines);
    EXPECT_TRUE(withKey(run, "error").empty());
    std::vector<std::string> reports, expected = {"launchStarted", "launchedInBackground"};
    expected.insert(expected.end(), c.reports.begin(), c.reports.end());
    // Only host lines of the launch-health class are kept, in output order.
    for (const auto& l : withKey(run, "host")) {
      if (l["host"]["class"] == "TessalyRNLaunchHealth") reports.push_back(l["host"]["selector"]);
    }
    EXPECT_EQ(reports, expected);
    int foregroundLines = 0;
    for (const auto& l : withKey(run, "log")) foregroundLines += l["log"]["line"] == "[TessalyRN] launch in the foreground";
    // The foreground line appears exactly once when some report follows the first two, and never
    // otherwise.
    EXPECT_EQ(foregroundLines, c.reports.empty() ? 0 : 1);
  }
}

// The extension runs on the launch's phone: a link with a blank shows from
// iOS 17 on, encoded, and is no URL (no button) before.
TEST_F(ScenarioRunnerTest, theRenderParsesLinksAsTheLaunchsSystemVersion) {
  // A state with three buttons; the third link has a blank in its path.
  const json state = {
      {"type", "countdown"},
      {"createdAt", 1767225540000},
      {"series",
       {{"title", "T"}, {"cover", "c.png"}, {"nextReleaseTs", 1767229200000}, {"episodeId", 12}, {"seriesId", "42"}}},
      {"continueButton", {{"label", "Continue"}, {"link", "tessaly://series/42/continue"}}},
      {"unlockedButton", {{"label", "Read now"}, {"link", "tessaly://series/42/read"}}},
      {"startAnotherStoryButton", {{"label", "Start another"}, {"link", "https://t.example/browse all"}}},
      {"translation",
       {{"chapter_id", "Chapter 12"}, {"next_chapter_in", "Next chapter in"}, {"unlocked", "Unlocked"},
        {"unlocks_in", "Unlocks in"}, {"next_chapter", "Next chapter"}, {"read", "Read"}}}};
  // At 17.4 the button must show with the blank encoded as %20; at 16.7 neither the label nor the
  // link may appear.
  for (const auto& [version, shown] : {std::pair{"17.4", true}, std::pair{"16.7", false}}) {
    SCOPED_TRACE(version);
    const RunnerRun run =
        play(json{{"launch", {{"mode", "app"}, {"systemVersion", version}}}}.dump() + "\n" +
             json{{"call", "ActivityController.start"}, {"args", {state.dump()}}, {"id", "start"}}.dump() +
             "\n{\"render\": {\"surface\": \"lockScreen\"}}\n");
    EXPECT_TRUE(withKey(run, "error").empty());
    const auto renders = withKey(run, "render");
    ASSERT_EQ(renders.size(), 1u);
    const std::string tree = renders[0].dump();
    EXPECT_EQ(tree.find("Start another") != std::string::npos, shown);
    EXPECT_EQ(tree.find("https://t.example/browse%20all") != std::string::npos, shown);
  }
}

// Sends eight hostile lines after a launch and checks that each gives one error, the runner does
// not crash, and a later call still resolves.
TEST_F(ScenarioRunnerTest, hostileLinesGetAnErrorLineEach) {
  // A nesting depth of 100000, in 200000 characters.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string deepObject = std::string(100000, '[') + "{}" + std::string(100000, ']');
  struct Case {
    const char* name;
    std::string line;
  };
  // The explicit length 30 keeps the bytes after the NUL: 16 for the object, 1 NUL, 13 for " not
  // json ]]]"; without it the string would stop at the NUL and the line would be valid.
  const Case cases[] = {
      {"NUL then junk", std::string("{\"settle\": true}\0 not json ]]]", 30)},
      {"trailing bytes", "{\"settle\": true} {"},
      {"a call nested 100000 deep", "{\"call\": \"ActivityController.start\", \"args\": [" + deep + "]}"},
      {"an object nested 100000 deep", "{\"call\": \"ActivityController.start\", \"args\": [" + deepObject + "]}"},
      {"activity data nested 100000 deep",
       "{\"activity\": {\"action\": \"pushStart\", \"data\": {\"a\": " + deep + "}}}"},
      {"advance beyond the clock", "{\"advance\": 10000000000000}"},
      {"advance beyond 64 bits", "{\"advance\": 1e30}"},
      {"advance past the largest time", "{\"advance\": 9007199254740992}"},
  };
  std::string scenario = "{\"launch\": {\"mode\": \"app\"}}\n";
  for (const auto& c : cases) scenario += c.line + "\n";
  scenario += "{\"call\": \"ActivityController.listOfActivities\", \"id\": \"after\"}\n";
  const RunnerRun run = play(scenario);
  ASSERT_EQ(run.exitStatus, 0) << "signal " << run.signal;
  // One error per case, eight in all; exit status 0 above shows no line crashed the runner.
  EXPECT_EQ(withKey(run, "error").size(), std::size(cases));
  ASSERT_NE(resultOf(run, "after"), nullptr);
  EXPECT_EQ((*resultOf(run, "after"))["resolved"], json::array());
}

// A short line of references to a large result would take many times the
// memory of any line read: past the bound the line is an error and nothing
// is called.
TEST_F(ScenarioRunnerTest, referencesExpandOnlyUpToTheirBound) {
  // A 1 << 20 = 1048576-byte id makes the not-found message of call "big" over a megabyte.
  const std::string bigId(1 << 20, 'i');  // its "not found" message is over a megabyte
  // Builds an array of count references to big.message, expanded by the runner before the call.
  auto references = [](int count) {
    json refs = json::array();
    for (int i = 0; i < count; ++i) refs.push_back({{"$ref", "big.message"}});
    return refs;
  };
  struct Case {
    const char* id;
    int references;
    bool refused;
  };
  // With a message just over 1 MiB, 8 references come to a little over 8 MiB, under the
  // 33554432-byte (32 MiB) bound; 40 come to over 40 MiB and 400 to over 400 MiB, both refused.
  const Case cases[] = {{"few", 8, false}, {"many", 40, true}, {"very many", 400, true}};
  std::string scenario = "{\"launch\": {\"mode\": \"app\"}}\n";
  // This update's resolved result carries the large message the later lines refer to.
  scenario += json{{"call", "ActivityController.update"}, {"id", "big"}, {"args", {bigId, "{\"type\":\"reward\"}", "no"}}}
                  .dump() +
              "\n";
  for (const auto& c : cases) {
    scenario += json{{"call", "ActivityController.update"}, {"id", c.id}, {"args", {references(c.references), "", ""}}}
                    .dump() +
                "\n";
  }
  const RunnerRun run = play(scenario);
  ASSERT_EQ(run.exitStatus, 0) << "signal " << run.signal;
  ASSERT_NE(resultOf(run, "big"), nullptr);
  ASSERT_GT((*resultOf(run, "big"))["resolved"]["message"].get<std::string>().size(), 1u << 20);
  std::size_t refused = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Counts the refused cases, two here, for the error count below.
    refused += c.refused;
    // Arguments of the wrong type: a rejection, once the call is made.
    EXPECT_EQ(resultOf(run, c.id) == nullptr, c.refused);
  }
  const auto errors = withKey(run, "error");
  // Only refused cases give errors; the accepted one ends in a rejection instead.
  ASSERT_EQ(errors.size(), refused);
  for (const auto& e : errors) {
    EXPECT_EQ(e["error"], "the arguments with their references expanded are over 33554432 bytes");
  }
}

// Pushes states over and under 4096 bytes encoded, checking that only the small start survives and
// that each dropped push gives its reason.
TEST_F(ScenarioRunnerTest, aPushOverTheContentStateBoundIsDroppedWithAReason) {
  // A 5000-character title alone passes 4096 bytes once encoded.
  const json big = {{"type", "reward"}, {"title", std::string(5000, 't')}};
  std::string scenario = "{\"launch\": {\"mode\": \"app\"}}\n";
  scenario += json{{"activity", {{"action", "pushStart"}, {"data", big}}}}.dump() + "\n";
  scenario += json{{"activity", {{"action", "pushStart"}, {"data", {{"type", "reward"}}}}}}.dump() + "\n";
  scenario += json{{"activity", {{"action", "pushUpdate"}, {"data", big}}}}.dump() + "\n";
  scenario += "{\"call\": \"ActivityController.listOfActivities\", \"id\": \"list\"}\n";
  const RunnerRun run = play(scenario);
  ASSERT_EQ(run.exitStatus, 0) << "signal " << run.signal;
  const auto errors = withKey(run, "error");
  // Two errors, the big pushStart and the big pushUpdate; the small pushStart goes through.
  ASSERT_EQ(errors.size(), 2u);
  for (const auto& e : errors) {
    EXPECT_EQ(e["error"], "the system dropped the push: its content state is over 4096 bytes once encoded");
  }
  ASSERT_NE(resultOf(run, "list"), nullptr);
  const json& listed = (*resultOf(run, "list"))["resolved"];
  ASSERT_EQ(listed.size(), 1u);
  // One activity whose data is still the small state: the dropped update changed nothing.
  EXPECT_EQ(listed[0]["data"], json({{"type", "reward"}}).dump());
}

// Each launch time is either refused with one error or accepted with none.
TEST_F(ScenarioRunnerTest, aLaunchAtATimeTheClockCannotHoldIsRefused) {
  struct Case {
    const char* now;
    bool refused;
  };
  // The 64-bit extremes and 2^53 + 1 are refused; 2^53 (9007199254740992) and 1767225600000 are
  // accepted.
  const Case cases[] = {
      {"9223372036854775807", true},
      {"-9223372036854775808", true},
      {"9007199254740993", true},
      {"9007199254740992", false},
      {"1767225600000", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    const RunnerRun run = play(std::string("{\"launch\": {\"mode\": \"app\", \"now\": ") + c.now + "}}\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(withKey(run, "error").size(), c.refused ? 1u : 0u);
  }
}

// With the report's path a folder and an event host set, the launch must give exactly one
// onUploadFailed event with an empty body, although the scenario quits without a settle line.
TEST_F(ScenarioRunnerTest, theCreateHooksImmediateEventReachesTheScenario) {
  // A folder in the report's place cannot be read: the create hook says so at once.
  const fs::path sandbox = dir_ / "sandbox";
  // create_directories makes crash-report.json a folder, parents included.
  fs::create_directories(sandbox / "Library" / "Caches" / "crash-report.json");
  const json launch = {{"launch", {{"mode", "app"}, {"sandbox", sandbox.string()}, {"eventHost", "127.0.0.1:9"}}}};
  const RunnerRun run = play(launch.dump() + "\n{\"quit\": true}\n");
  ASSERT_EQ(run.exitStatus, 0);
  int failures = 0;
  for (const auto& e : withKey(run, "event")) {
    if (e["event"]["module"] == "NativeCrashLogger" && e["event"]["name"] == "onUploadFailed") {
      ++failures;
      EXPECT_EQ(e["event"]["body"], json::object());
    }
  }
  EXPECT_EQ(failures, 1);
}

// Plays the brownfield scenario file and checks listener messages, messages to JavaScript,
// shared-object events, subscribers, gesture states, navigation and SwiftUI lines.
TEST_F(ScenarioRunnerTest, brownfieldHostShowsScreensAndSharesMessagesAndState) {
  std::ifstream file(TESSALY_BROWNFIELD_SCENARIO);
  std::stringstream text;
  text << file.rdbuf();
  const RunnerRun run = play(text.str());
  ASSERT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(withKey(run, "error").empty()) << withKey(run, "error")[0].dump();

  std::vector<json> heard;
  for (const auto& l : withKey(run, "listener")) heard.push_back(l["listener"]["message"]["type"]);
  // Only "opened" is heard, since the listener was removed before later messages.
  EXPECT_EQ(heard, (std::vector<json>{"opened"})) << "nothing after the listener was removed";
  std::vector<json> toJavaScript, objectEvents;
  for (const auto& e : withKey(run, "event")) {
    if (e["event"].value("name", "") == "onMessage") toJavaScript.push_back(e["event"]["body"]["type"]);
    if (e["event"].contains("object")) objectEvents.push_back(e["event"]["object"]);
  }
  EXPECT_EQ(toJavaScript, (std::vector<json>{"greeting", "after-restart"}));
  // Three theme events, then one "made", in this order.
  EXPECT_EQ(objectEvents, (std::vector<json>{"theme", "theme", "theme", "made"}));
  EXPECT_EQ(withKey(run, "subscriber").size(), 4u);

  const auto gestures = withKey(run, "gestures");
  ASSERT_EQ(gestures.size(), 3u);
  // The first gesture starts disabled and taps, at index 2, enabled; the third gestures line has
  // the first gesture enabled again.
  EXPECT_EQ(gestures[0], gestures[1]) << "a string \"enabled\" is ignored";
  EXPECT_FALSE(gestures[0]["gestures"][0]["enabled"]);
  EXPECT_TRUE(gestures[0]["gestures"][2]["enabled"]) << "taps keep their state";
  EXPECT_TRUE(gestures[2]["gestures"][0]["enabled"]);

  const auto navigation = withKey(run, "navigation");
  // The animated pop of reader must be among the navigation lines; others may come too.
  EXPECT_NE(std::find(navigation.begin(), navigation.end(), json{{"navigation", {{"popped", "reader"}, {"animated", true}}}}),
            navigation.end());
  EXPECT_EQ(withKey(run, "swiftui"), (std::vector<json>{{{"swiftui", {{"dismissed", "settings"}}}}}));
}

// After a brownfield launch, twelve malformed or misdirected lines precede quit; nine must give
// errors, and constructing an unknown nested class gives a rejection with a result instead.
TEST_F(ScenarioRunnerTest, badBrownfieldLinesGiveErrors) {
  const RunnerRun run = play(
      "{\"launch\": {\"mode\": \"brownfield\"}}\n"
      "{\"brownfield\": {\"fly\": true}}\n"
      "{\"brownfield\": {\"show\": 3}}\n"
      "{\"brownfield\": {\"show\": \"A\", \"as\": \"modal\"}}\n"
      "{\"brownfield\": {\"show\": \"A\", \"initialProps\": [1]}}\n"
      "{\"brownfield\": {\"sendMessage\": \"text\"}}\n"
      "{\"brownfield\": {\"post\": \"shutdown\"}}\n"
      "{\"call\": \"SharedState.get\", \"on\": \"nothing\", \"id\": \"1\"}\n"
      "{\"call\": \"ExpoBrownfieldModule.sendMessage\", \"args\": [{}], \"id\": \"m\"}\n"
      "{\"call\": \"SharedState.get\", \"on\": \"m\", \"id\": \"2\"}\n"
      "{\"construct\": \"ExpoBrownfieldStateModule\", \"id\": \"3\"}\n"
      "{\"construct\": \"ExpoBrownfieldStateModule.Nope\", \"id\": \"4\"}\n"
      "{\"brownfield\": {\"removeListener\": \"never-added\"}}\n"
      "{\"quit\": true}\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(withKey(run, "error").size(), 9u);
  ASSERT_NE(resultOf(run, "4"), nullptr);
  EXPECT_TRUE(resultOf(run, "4")->contains("rejected"));
}

// A download that outlasts the settle bound: the settle after the line and
// the one at quit each say what is still pending, and the call that never
// settled is named at quit instead of vanishing.
TEST_F(ScenarioRunnerTest, workThatDoesNotSettleInTimeIsReportedAndNotDropped) {
  // A download that cannot finish within the settle bound, started by a save and followed by quit.
  DrippingServer server;
  const json launch = {{"launch", {{"mode", "app"}, {"coverResourceTimeout", 120}}}};
  const json save = {{"call", "ActivityController.saveImageToSharedGroup"},
                     {"args", {server.url("/covers/slow.png")}},
                     {"id", "slow"}};
  const RunnerRun run = play(launch.dump() + "\n" + save.dump() + "\n{\"quit\": true}\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(resultOf(run, "slow"), nullptr);
  const auto errors = withKey(run, "error");
  // Three errors: the settle after the save line and the settle at quit, each naming call "slow"
  // and the 10 s bound, then the pending call named at quit.
  ASSERT_EQ(errors.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    const std::string text = errors[i]["error"];
    EXPECT_NE(text.find("did not settle within 10 s"), std::string::npos) << text;
    EXPECT_NE(text.find("the call \"slow\""), std::string::npos) << text;
  }
  EXPECT_EQ(errors[2]["error"], "call \"slow\" was still pending at quit");
}

// A relaunch over a sandbox whose earlier run left a transfer running hands
// over what has finished and waits for nothing: the run ends while the
// dripping server still sends, and the task stays pending for the next run.
TEST_F(ScenarioRunnerTest, aRelaunchWaitsForNoTransferAnEarlierRunLeftRunning) {
  // Stores a running task in the session folder of bundle id com.example.app, which the launch
  // below uses, so the relaunch finds it; the server sits in a unique_ptr so the watchdog can
  // destroy it.
  auto server = std::make_unique<DrippingServer>();
  const fs::path sandbox = dir_ / "sandbox";
  const fs::path tasks = sandbox / "Library" / "BackgroundTransfers" / "com.example.app.live-activity-covers" / "tasks.json";
  fs::create_directories(tasks.parent_path());
  const json task = {{"id", 1}, {"url", server->url("/covers/slow.png")}, {"description", ""}, {"state", "running"},
                     {"requestTimeout", 60}, {"resourceTimeout", 600}};
  std::ofstream(tasks) << json{{"tasks", {task}}, {"nextId", 2}}.dump();
  // Should the launch wait after all, the server stops after 20 s rather
  // than never, and the test fails instead of hanging.
  std::atomic<bool> played{false};
  // Polls every 100 ms up to 200 times, 20 s, and destroys the server if play has not returned,
  // which ends the drip.
  std::thread watchdog([&] {
    for (int i = 0; i < 200 && !played; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!played) server.reset();
  });
  const json launch = {{"launch", {{"mode", "app"}, {"bundleId", "com.example.app"}, {"sandbox", sandbox.string()}}}};
  const RunnerRun run = play(launch.dump() + "\n{\"call\": \"ActivityController.listOfActivities\", \"id\": \"list\"}\n"
                                             "{\"quit\": true}\n");
  // Set once play returns, so the watchdog stops polling; join waits out its current nap.
  played = true;
  watchdog.join();
  EXPECT_EQ(run.exitStatus, 0);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.front(), (json{{"log", {{"sink", "system"}, {"line", "[TessalyRN] launch"}}}}));
  ASSERT_NE(resultOf(run, "list"), nullptr);
  // No "system" line is expected, since nothing the earlier run left had finished.
  EXPECT_TRUE(withKey(run, "system").empty()) << withKey(run, "system")[0].dump();
  std::ifstream stored(tasks);
  const json left = json::parse(stored, nullptr, false);
  ASSERT_TRUE(left.is_object());
  ASSERT_EQ(left["tasks"].size(), 1u);
  // The task file still holds the task as running with its request timeout, for the next run.
  EXPECT_EQ(left["tasks"][0]["state"], "running");
  EXPECT_EQ(left["tasks"][0]["requestTimeout"], 60);
}

// The tests' wait for the runner is bounded too: one that would settle only
// after 10 s is killed at a bound of one second.
TEST_F(ScenarioRunnerTest, aRunnerStillRunningAtTheBoundIsKilled) {
  // Calls runRunner directly with a one-second bound instead of play, whose own expectations fail
  // on a timeout.
  DrippingServer server;
  const json save = {{"call", "ActivityController.saveImageToSharedGroup"},
                     {"args", {server.url("/covers/slow.png")}},
                     {"id", "slow"}};
  const fs::path in = dir_ / "scenario.jsonl", out = dir_ / "out.jsonl";
  std::ofstream(in) << "{\"launch\": {\"mode\": \"app\"}}\n" << save.dump() << "\n{\"quit\": true}\n";
  // The same files play uses; the dripping download keeps the runner busy past one second.
  const auto exit = tessaly::testing::runRunner(in, out, std::chrono::seconds(1));
  EXPECT_TRUE(exit.timedOut);
  // Killed with SIGKILL at the bound, while failure stays empty: a timeout is not reported as a
  // failure.
  EXPECT_EQ(exit.signal, SIGKILL);
  EXPECT_EQ(exit.failure, "");
}

// A line carrying more than one command key gives one error naming the keys, and none of its
// commands run.
TEST_F(ScenarioRunnerTest, aLineWithTwoCommandsDoesNeitherAndNamesThem) {
  struct Case {
    const char* line;
    const char* error;
  };
  // The error names the keys in alphabetical order whatever their order in the line, as "quit"
  // before "settle" shows.
  const Case cases[] = {
      {R"({"call": "ActivityController.listOfActivities", "launch": {"mode": "app"}, "id": "both"})",
       R"(one command per line: this line has "call" and "launch")"},
      {R"({"settle": true, "quit": true})", R"(one command per line: this line has "quit" and "settle")"},
      {R"({"backgroundTransfers": "finish", "settle": true})",
       R"(one command per line: this line has "backgroundTransfers" and "settle")"},
      {R"({"app": "becomeActive", "windowScene": {"name": "w"}})",
       R"(one command per line: this line has "app" and "windowScene")"},
      {R"({"render": {}, "advance": 5, "activity": {"action": "dismiss"}})",
       R"(one command per line: this line has "activity", "advance" and "render")"},
  };
  std::string scenario;
  for (const auto& c : cases) scenario += std::string(c.line) + "\n";
  // The only good launch comes after the bad lines, so "after" resolving shows no earlier launch
  // key took effect.
  scenario += "{\"launch\": {\"mode\": \"app\"}}\n{\"call\": \"ActivityController.listOfActivities\", \"id\": \"after\"}\n";
  const RunnerRun run = play(scenario);
  EXPECT_EQ(run.exitStatus, 0);
  const auto errors = withKey(run, "error");
  ASSERT_EQ(errors.size(), std::size(cases));
  // Errors come in the order of the lines.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(errors[i]["error"], cases[i].error) << cases[i].line;
  // Neither command ran: the call gave no result, the runner did not quit,
  // and the later launch is the first.
  EXPECT_EQ(resultOf(run, "both"), nullptr);
  ASSERT_NE(resultOf(run, "after"), nullptr);
  EXPECT_EQ((*resultOf(run, "after"))["resolved"], json::array());
}

// A launch refused for any of its fields leaves the runner unlaunched, so
// the next good launch starts the app.
TEST_F(ScenarioRunnerTest, aRefusedLaunchCanBeFollowedByAGoodOne) {
  // Three launches refused for one field each: a negative cover request timeout, a string resource
  // timeout and a numeric trustedCA.
  for (const char* bad : {"\"coverRequestTimeout\": -1", "\"coverResourceTimeout\": \"long\"", "\"trustedCA\": 7"}) {
    SCOPED_TRACE(bad);
    const RunnerRun run = play(std::string("{\"launch\": {\"mode\": \"app\", ") + bad + "}}\n" +
                               "{\"launch\": {\"mode\": \"app\"}}\n"
                               "{\"call\": \"ActivityController.listOfActivities\", \"id\": \"list\"}\n"
                               "{\"quit\": true}\n");
    // One error, for the bad launch; the good launch and the list call give none.
    EXPECT_EQ(withKey(run, "error").size(), 1u);
    ASSERT_NE(resultOf(run, "list"), nullptr);
    EXPECT_EQ((*resultOf(run, "list"))["resolved"], json::array());
  }
}

}  // namespace
