#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/TestTlsServer.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// A loopback HTTP server that answers every request with a long body, one
// byte every half second, until it is destroyed: a download that never ends
// within the runner's settle bound and never goes idle long enough to time out.
class DrippingServer {
public:
  DrippingServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(listenFd_, 4);
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      const int fd = ::accept(listenFd_, nullptr, nullptr);
      if (fd < 0) return;
      char request[4096];
      (void)::recv(fd, request, sizeof request, 0);
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n";
      (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      while (!stopping_ && ::send(fd, "x", 1, MSG_NOSIGNAL) == 1) {
        for (int i = 0; i < 10 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ::close(fd);
    });
  }
  ~DrippingServer() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    ::close(listenFd_);
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

struct RunnerRun {
  int exitStatus = -1;  // -1 when a signal ended the runner
  int signal = 0;
  std::vector<json> lines;
};

class ScenarioRunnerTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessaly-sim-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  RunnerRun play(const std::string& scenario) {
    const fs::path in = dir_ / "scenario.jsonl", out = dir_ / "out.jsonl";
    std::ofstream(in) << scenario;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>("tessaly-sim"), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, TESSALY_SIM_PATH, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    RunnerRun run;
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    std::ifstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      auto parsed = json::parse(line, nullptr, false);
      EXPECT_FALSE(parsed.is_discarded()) << "not a JSON line: " << line;
      run.lines.push_back(parsed);
    }
    return run;
  }

  static std::vector<json> withKey(const RunnerRun& run, const char* key) {
    std::vector<json> found;
    for (const auto& l : run.lines) {
      if (l.contains(key)) found.push_back(l);
    }
    return found;
  }

  static const json* resultOf(const RunnerRun& run, const std::string& id) {
    for (const auto& l : run.lines) {
      if (l.contains("id") && l["id"] == id) return &l;
    }
    return nullptr;
  }

  fs::path dir_;
};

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
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(withKey(run, "error").size(), 11u);
  // Arguments of the wrong type reach JavaScript as a rejection, not a
  // scenario error.
  ASSERT_NE(resultOf(run, "3"), nullptr);
  EXPECT_TRUE(resultOf(run, "3")->contains("rejected"));
  ASSERT_NE(resultOf(run, "4"), nullptr);
  EXPECT_EQ((*resultOf(run, "4"))["resolved"], json::array());
  EXPECT_EQ(resultOf(run, "5"), nullptr);  // nothing runs after quit
}

TEST_F(ScenarioRunnerTest, demonstrationShowsTheRoadOfOneLiveActivity) {
  std::ifstream file(TESSALY_DEMO_SCENARIO);
  std::stringstream text;
  text << file.rdbuf();
  const RunnerRun run = play(text.str());
  ASSERT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(withKey(run, "error").empty()) << withKey(run, "error")[0].dump();
  EXPECT_EQ(run.lines.front(), (json{{"log", {{"sink", "system"}, {"line", "[TessalyRN] launch"}}}}));

  std::vector<std::string> tokenEvents;
  for (const auto& e : withKey(run, "event")) {
    if (e["event"]["name"] == "onLiveActivityTokenEvent") tokenEvents.push_back(e["event"]["body"]["type"]);
  }
  // Two starts with their tokens, the older one ended as a duplicate, a new
  // token, and the stop.
  EXPECT_EQ(std::count(tokenEvents.begin(), tokenEvents.end(), "ended"), 2);
  EXPECT_GE(std::count(tokenEvents.begin(), tokenEvents.end(), "started"), 1);
  EXPECT_GE(std::count(tokenEvents.begin(), tokenEvents.end(), "update"), 3);

  const auto renders = withKey(run, "render");
  ASSERT_EQ(renders.size(), 3u);
  EXPECT_FALSE(renders[0]["render"]["stale"]);
  EXPECT_TRUE(renders[0]["render"]["tree"].contains("lockScreen"));
  EXPECT_TRUE(renders[1]["render"]["tree"].contains("dynamicIsland"));
  EXPECT_TRUE(renders[2]["render"]["stale"]);  // past its unlock time
  EXPECT_NE(renders[0]["render"]["tree"], renders[2]["render"]["tree"]);

  ASSERT_NE(resultOf(run, "stop"), nullptr);
  EXPECT_EQ((*resultOf(run, "stop"))["resolved"]["isSuccess"], true);
}

TEST_F(ScenarioRunnerTest, aCrashIsUploadedByTheNextRunOverTheSameSandbox) {
  tessaly::testing::TestTlsServer server(dir_ / "server");
  const std::string sandbox = (dir_ / "sandbox").string();
  const json launch = {{"launch", {{"mode", "app"}, {"sandbox", sandbox}}}};
  const RunnerRun crashed = play(launch.dump() + "\n" +
                           "{\"call\": \"NativeCrashLogger.setIdentifiers\", \"args\": [{\"userId\": \"u-7\"}]}\n"
                           "{\"call\": \"NativeCrashLogger.addBreadcrumb\", \"args\": [{\"message\": \"opened\"}]}\n"
                           "{\"call\": \"NativeCrashLogger.forceCrash\", \"args\": [\"exception\"]}\n"
                           "{\"advance\": 200}\n"
                           "{\"call\": \"NativeCrashLogger.debug\", \"id\": \"after\"}\n");
  EXPECT_NE(crashed.signal, 0);
  EXPECT_EQ(resultOf(crashed, "after"), nullptr);
  ASSERT_TRUE(fs::exists(fs::path(sandbox) / "Library" / "Caches" / "crash-report.json"));

  const json relaunch = {{"launch",
                          {{"mode", "app"},
                           {"sandbox", sandbox},
                           {"eventHost", server.host()},
                           {"eventTrustedCA", server.certificateFile().string()}}}};
  const RunnerRun uploaded = play(relaunch.dump() + "\n{\"settle\": true}\n{\"quit\": true}\n");
  EXPECT_EQ(uploaded.exitStatus, 0);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/api/1/ahoy/events");
  bool sawUpload = false;
  for (const auto& e : withKey(uploaded, "event")) {
    if (e["event"]["module"] == "NativeCrashLogger" && e["event"]["name"] == "onUpload") sawUpload = true;
  }
  EXPECT_TRUE(sawUpload);
  EXPECT_FALSE(fs::exists(fs::path(sandbox) / "Library" / "Caches" / "crash-report.json"));
}

// The two crash scenario files, over a sandbox of the test's own: the
// second run's upload finds no server, says so, and keeps the report.
TEST_F(ScenarioRunnerTest, theCrashScenariosCrashAndThenFailToUploadToAnAbsentHost) {
  const auto scenario = [this](const char* name) {
    std::ifstream file(fs::path(TESSALY_SCENARIO_DIR) / name);
    std::stringstream text;
    text << file.rdbuf();
    std::string lines = text.str();
    const std::string fixed = "/tmp/tessaly-crash-demo";
    for (auto at = lines.find(fixed); at != std::string::npos; at = lines.find(fixed)) {
      lines.replace(at, fixed.size(), (dir_ / "sandbox").string());
    }
    return lines;
  };
  EXPECT_NE(play(scenario("crash.jsonl")).signal, 0);
  const RunnerRun upload = play(scenario("crash-upload.jsonl"));
  EXPECT_EQ(upload.exitStatus, 0);
  EXPECT_TRUE(withKey(upload, "error").empty());
  std::vector<json> failures;
  for (const auto& e : withKey(upload, "event")) {
    if (e["event"]["name"] == "onUploadFailed") failures.push_back(e["event"]["body"]);
  }
  EXPECT_EQ(failures, (std::vector<json>{{{"error", "Could not connect to the server."}}}));
  EXPECT_TRUE(fs::exists(dir_ / "sandbox" / "Library" / "Caches" / "crash-report.json"));
}

TEST_F(ScenarioRunnerTest, scenesTakeOverAndTheBootSplashWaitsForContent) {
  std::ifstream file(TESSALY_SCENES_SCENARIO);
  std::stringstream text;
  text << file.rdbuf();
  const RunnerRun run = play(text.str());
  ASSERT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(withKey(run, "error").empty()) << withKey(run, "error")[0].dump();

  // The quick action is seen before the scene's window, the URL after it.
  std::vector<std::string> order;
  for (const auto& l : run.lines) {
    if (l.contains("quickActions") && l["quickActions"].contains("didFinishLaunching") &&
        !l["quickActions"]["didFinishLaunching"]["shortcutItem"].is_null()) {
      order.push_back("quick action");
    } else if (l.contains("log") && l["log"]["line"] == "[TessalyRN] scene connected") {
      order.push_back("connected");
    } else if (l.contains("linking") && l["linking"].value("by", "") == "reactNative" &&
               l["linking"]["url"] == "tessaly://series/42/read") {
      order.push_back("url");
    } else if (l.contains("log") && l["log"]["line"].get<std::string>().rfind("[TessalyRN] boot splash", 0) == 0) {
      order.push_back(l["log"]["line"]);
    } else if (l.contains("bootSplash")) {
      order.push_back("hidden");
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"[TessalyRN] boot splash over the root view", "quick action", "connected",
                                             "url", "[TessalyRN] boot splash stays: RN has drawn nothing yet",
                                             "[TessalyRN] boot splash hides over RN's first screen", "hidden"}));
  ASSERT_NE(resultOf(run, "hide"), nullptr);
  EXPECT_EQ((*resultOf(run, "hide"))["resolved"], true);
  EXPECT_EQ(withKey(run, "shortcut").at(0)["shortcut"]["handled"], true);

  const auto scenes = withKey(run, "scene");
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(scenes[scenes.size() - 2]["scene"]["delegate"], "<HostSceneDelegate>");  // the external display
  const json& takenOver = scenes.back()["scene"];
  EXPECT_EQ(takenOver["delegate"], "<TessalyRNSceneDelegate>");
  EXPECT_EQ(takenOver["windows"], (json::array({{{"reactNative", false}, {"key", false}, {"hidden", true}},
                                                {{"reactNative", true}, {"key", true}, {"hidden", false}}})));
}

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
  EXPECT_EQ(withKey(run, "error").size(), 8u);
  bool noSplashLine = false;
  for (const auto& l : run.lines) {
    if (l.contains("log") && l["log"]["line"] == "[TessalyRN] no BootSplash.storyboardc in the app: no boot splash") {
      noSplashLine = true;
    }
    EXPECT_FALSE(l.contains("log") && l["log"]["line"] == "[TessalyRN] boot splash stays: RN has drawn nothing yet");
  }
  EXPECT_TRUE(noSplashLine);
  ASSERT_NE(resultOf(run, "hide"), nullptr);
  EXPECT_EQ((*resultOf(run, "hide"))["resolved"], true);
}

TEST_F(ScenarioRunnerTest, theRunnerRemovesTheSandboxItMadeWhenItQuits) {
  struct Case {
    const char* name;
    const char* ending;
  };
  const Case cases[] = {{"quit line", "{\"quit\": true}\n"}, {"end of input", ""}};
  const fs::path temporary = dir_ / "tmp";
  fs::create_directories(temporary);
  ASSERT_EQ(::setenv("TMPDIR", temporary.c_str(), 1), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunnerRun run = play(std::string("{\"launch\": {\"mode\": \"app\"}}\n{\"settle\": true}\n") + c.ending);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(withKey(run, "error").empty());
    EXPECT_TRUE(fs::is_empty(temporary));
  }
  ::unsetenv("TMPDIR");

  // A sandbox that the scenario names stays.
  const fs::path named = dir_ / "named";
  const RunnerRun run = play(json{{"launch", {{"mode", "app"}, {"sandbox", named.string()}}}}.dump() + "\n");
  EXPECT_TRUE(withKey(run, "error").empty());
  EXPECT_TRUE(fs::exists(named / "Bundles"));
}

TEST_F(ScenarioRunnerTest, aDamagedSandboxIsRefusedWithAnErrorBeforeLaunching) {
  const fs::path sandbox = dir_ / "sandbox";
  const json launch = {{"launch", {{"mode", "app"}, {"sandbox", sandbox.string()}}}};
  ASSERT_EQ(play(launch.dump() + "\n").exitStatus, 0);
  const fs::path bundle = sandbox / "Bundles" / "Tessaly.app" / "Frameworks" / "TessalyRN.framework" / "main.jsbundle";
  ASSERT_TRUE(fs::is_regular_file(bundle));
  fs::remove(bundle);
  fs::create_directories(bundle / "inside");

  const RunnerRun run = play(launch.dump() + "\n{\"call\": \"ActivityController.listOfActivities\", \"id\": \"0\"}\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.signal, 0);
  const auto errors = withKey(run, "error");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0]["error"], "damaged sandbox: " + bundle.string() + " is not a regular file");
  EXPECT_EQ(errors[1]["error"], "not launched: start with a \"launch\" line");
  EXPECT_TRUE(withKey(run, "log").empty());  // nothing of the launch ran
}

TEST_F(ScenarioRunnerTest, hostileLinesGetAnErrorLineEach) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string deepObject = std::string(100000, '[') + "{}" + std::string(100000, ']');
  struct Case {
    const char* name;
    std::string line;
  };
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
  EXPECT_EQ(withKey(run, "error").size(), std::size(cases));
  ASSERT_NE(resultOf(run, "after"), nullptr);
  EXPECT_EQ((*resultOf(run, "after"))["resolved"], json::array());
}

TEST_F(ScenarioRunnerTest, aLaunchAtATimeTheClockCannotHoldIsRefused) {
  struct Case {
    const char* now;
    bool refused;
  };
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

TEST_F(ScenarioRunnerTest, theCreateHooksImmediateEventReachesTheScenario) {
  // A folder in the report's place cannot be read: the create hook says so at once.
  const fs::path sandbox = dir_ / "sandbox";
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

TEST_F(ScenarioRunnerTest, brownfieldHostShowsScreensAndSharesMessagesAndState) {
  std::ifstream file(TESSALY_BROWNFIELD_SCENARIO);
  std::stringstream text;
  text << file.rdbuf();
  const RunnerRun run = play(text.str());
  ASSERT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(withKey(run, "error").empty()) << withKey(run, "error")[0].dump();

  std::vector<json> heard;
  for (const auto& l : withKey(run, "listener")) heard.push_back(l["listener"]["message"]["type"]);
  EXPECT_EQ(heard, (std::vector<json>{"opened"})) << "nothing after the listener was removed";
  std::vector<json> toJavaScript, objectEvents;
  for (const auto& e : withKey(run, "event")) {
    if (e["event"].value("name", "") == "onMessage") toJavaScript.push_back(e["event"]["body"]["type"]);
    if (e["event"].contains("object")) objectEvents.push_back(e["event"]["object"]);
  }
  EXPECT_EQ(toJavaScript, (std::vector<json>{"greeting", "after-restart"}));
  EXPECT_EQ(objectEvents, (std::vector<json>{"theme", "theme", "theme", "made"}));
  EXPECT_EQ(withKey(run, "subscriber").size(), 4u);

  const auto gestures = withKey(run, "gestures");
  ASSERT_EQ(gestures.size(), 3u);
  EXPECT_EQ(gestures[0], gestures[1]) << "a string \"enabled\" is ignored";
  EXPECT_FALSE(gestures[0]["gestures"][0]["enabled"]);
  EXPECT_TRUE(gestures[0]["gestures"][2]["enabled"]) << "taps keep their state";
  EXPECT_TRUE(gestures[2]["gestures"][0]["enabled"]);

  const auto navigation = withKey(run, "navigation");
  EXPECT_NE(std::find(navigation.begin(), navigation.end(), json{{"navigation", {{"popped", "reader"}, {"animated", true}}}}),
            navigation.end());
  EXPECT_EQ(withKey(run, "swiftui"), (std::vector<json>{{{"swiftui", {{"dismissed", "settings"}}}}}));
}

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
  DrippingServer server;
  const json launch = {{"launch", {{"mode", "app"}, {"coverResourceTimeout", 120}}}};
  const json save = {{"call", "ActivityController.saveImageToSharedGroup"},
                     {"args", {server.url("/covers/slow.png")}},
                     {"id", "slow"}};
  const RunnerRun run = play(launch.dump() + "\n" + save.dump() + "\n{\"quit\": true}\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(resultOf(run, "slow"), nullptr);
  const auto errors = withKey(run, "error");
  ASSERT_EQ(errors.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    const std::string text = errors[i]["error"];
    EXPECT_NE(text.find("did not settle within 10 s"), std::string::npos) << text;
    EXPECT_NE(text.find("the call \"slow\""), std::string::npos) << text;
  }
  EXPECT_EQ(errors[2]["error"], "call \"slow\" was still pending at quit");
}

// A launch refused for any of its fields leaves the runner unlaunched, so
// the next good launch starts the app.
TEST_F(ScenarioRunnerTest, aRefusedLaunchCanBeFollowedByAGoodOne) {
  for (const char* bad : {"\"coverRequestTimeout\": -1", "\"coverResourceTimeout\": \"long\"", "\"trustedCA\": 7"}) {
    SCOPED_TRACE(bad);
    const RunnerRun run = play(std::string("{\"launch\": {\"mode\": \"app\", ") + bad + "}}\n" +
                               "{\"launch\": {\"mode\": \"app\"}}\n"
                               "{\"call\": \"ActivityController.listOfActivities\", \"id\": \"list\"}\n"
                               "{\"quit\": true}\n");
    EXPECT_EQ(withKey(run, "error").size(), 1u);
    ASSERT_NE(resultOf(run, "list"), nullptr);
    EXPECT_EQ((*resultOf(run, "list"))["resolved"], json::array());
  }
}

}  // namespace
