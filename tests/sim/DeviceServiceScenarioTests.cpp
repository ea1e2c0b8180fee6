// The runner's device-service lines: notifications, window scenes, the
// supported-orientations question, and a launch from a link.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/sim/RunnerProcess.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets a fresh directory from mkdtemp. play writes a scenario there, runs tessaly-sim
// through runRunner with standard input and output redirected to files, and splits the output into
// result lines and log text.
class DeviceServiceScenarioTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, which is why the string's own writable buffer is
    // passed.
    std::string pattern = (fs::temp_directory_path() / "tessaly-sim-device-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }

  // Runs a scenario; the lines out without the log lines, plus the log lines.
  std::vector<json> play(const std::string& scenario) {
    const fs::path in = dir_ / "scenario.jsonl", out = dir_ / "out.jsonl";
    // The temporary stream is flushed and closed at the end of this statement, before the runner
    // opens the file.
    std::ofstream(in) << scenario;
    const tessaly::testing::RunnerExit exit = tessaly::testing::runRunner(in, out);
    EXPECT_EQ(exit.failure, "");
    // A runner still running at kRunnerBound was killed by waitForRunner, which sets timedOut.
    EXPECT_FALSE(exit.timedOut) << "tessaly-sim still ran after " << tessaly::testing::kRunnerBound.count() << " s";
    // exitStatus stays -1 when a signal ended the runner, so the signal number is shown.
    EXPECT_EQ(exit.exitStatus, 0) << "signal " << exit.signal;
    std::vector<json> lines;
    std::ifstream file(out);
    std::string line;
    // Cleared on each run, so that after two plays in one test logs_ holds only the latest run's
    // log text.
    logs_.clear();
    while (std::getline(file, line)) {
      // Parsing without exceptions lets one bad line be reported while the rest are still read.
      auto parsed = json::parse(line, nullptr, false);
      EXPECT_FALSE(parsed.is_discarded()) << line;
      // Log lines keep only their text, lines with a "host" key are dropped, and all other lines
      // are returned in output order.
      if (parsed.contains("log")) {
        logs_.push_back(parsed["log"]["line"]);
      } else if (!parsed.contains("host")) {
        lines.push_back(parsed);
      }
    }
    return lines;
  }
  std::vector<json> playFile(const std::string& name) {
    std::ifstream file(fs::path(TESSALY_SCENARIO_DIR) / name);
    std::stringstream text;
    text << file.rdbuf();
    return play(text.str());
  }
  // Collects the value under key from each line that has it, keeping output order.
  static std::vector<json> withKey(const std::vector<json>& lines, const char* key) {
    std::vector<json> found;
    for (const auto& l : lines) {
      if (l.contains(key)) found.push_back(l[key]);
    }
    return found;
  }
  // Returns null when no line has the id. Indexing a null json temporary with a string also gives
  // null, so a missing result compares like a null "returned".
  static json resultOf(const std::vector<json>& lines, const std::string& id) {
    for (const auto& l : lines) {
      if (l.contains("id") && l["id"] == id) return l;
    }
    return nullptr;
  }

  fs::path dir_;
  std::vector<std::string> logs_;
};

TEST_F(DeviceServiceScenarioTest, notificationScenarioStoresAcknowledgesAndReportsRemoteNotifications) {
  const auto lines = playFile("notifications.jsonl");
  // gtest evaluates the streamed message only when the check fails, so element 0 exists whenever
  // it is read.
  EXPECT_TRUE(withKey(lines, "error").empty()) << withKey(lines, "error")[0].dump();

  EXPECT_EQ(resultOf(lines, "before")["returned"], nullptr);
  const json last = resultOf(lines, "last")["returned"];
  // Non-string userInfo keys come out as description text, as "<0aff>" shows for a data key.
  EXPECT_EQ(last["contentData"]["extra"], (json{{"7", "seven"}, {"<0aff>", nullptr}}));
  EXPECT_EQ(last["contentData"]["sentAt"], "2026-01-01 00:00:00 +0000");
  EXPECT_FALSE(last["contentData"].contains("cj.prepared-subtitles.v1"));
  EXPECT_EQ(last["triggerType"], "push");
  EXPECT_EQ(resultOf(lines, "ack")["returned"], true);
  // Acknowledging a second time answers false: an acknowledgement takes effect once.
  EXPECT_EQ(resultOf(lines, "ackAgain")["returned"], false);

  // The manager was the earlier delegate: it heard of each response once.
  EXPECT_EQ(withKey(lines, "notificationsManager"),
            (std::vector<json>{{{"callback", "willPresent"}, {"id", "welcome"}},
                               {{"callback", "didReceive"}, {"id", "campaign-42"}, {"actionIdentifier", "read"}},
                               {{"callback", "didReceive"}, {"id", "reminder"}, {"actionIdentifier", "default"}}}));

  std::vector<std::string> states, fetchResults;
  // These are the app states from the event lines, in the order they were reported.
  for (const auto& e : withKey(lines, "event")) states.push_back(e["body"]["appState"]);
  for (const auto& n : withKey(lines, "notification")) {
    if (n.contains("fetchResult")) fetchResults.push_back(n["fetchResult"]);
  }
  EXPECT_EQ(states, (std::vector<std::string>{"active", "inactive", "background"}));
  EXPECT_EQ(fetchResults, (std::vector<std::string>{"newData", "newData", "noData"}));
  EXPECT_EQ(withKey(lines, "iterable").back(), (json{{"call", "registerDeviceToken"}, {"hex", "a1b2c3d4"}}));
  EXPECT_NE(std::find(logs_.begin(), logs_.end(),
                      "Iterable APNs registration failed: no valid aps-environment entitlement"),
            logs_.end());
}

TEST_F(DeviceServiceScenarioTest, orientationScenariosShowAnswersAndRequests) {
  const auto lines = playFile("orientation.jsonl");
  EXPECT_TRUE(withKey(lines, "error").empty());
  std::vector<int> supported, requested;
  for (const auto& o : withKey(lines, "orientation")) supported.push_back(o["supported"]);
  for (const auto& r : withKey(lines, "geometryRequest")) requested.push_back(r["orientations"]);
  EXPECT_EQ(supported, (std::vector<int>{26, 24, 24, 26, 2, 26}));
  EXPECT_EQ(requested, (std::vector<int>{8, 26, 2, 26}));  // none without a window scene
  // The refused geometry request is reported as a log line, not as an error line.
  EXPECT_NE(std::find(logs_.begin(), logs_.end(),
                      "[NativeOrientation] requestGeometryUpdate failed: The operation is not supported."),
            logs_.end());

  // A second scenario file runs the same questions on an older system version, where locks produce
  // device values instead.
  const auto old = playFile("orientation-ios15.jsonl");
  std::vector<int> deviceValues;
  for (const auto& d : withKey(old, "deviceValue")) deviceValues.push_back(d["value"]);
  EXPECT_EQ(deviceValues, (std::vector<int>{1, 4, 3}));
}

TEST_F(DeviceServiceScenarioTest, aLaunchFromALinkOpensTheLink) {
  const auto lines = playFile("link-launch.jsonl");
  // The subscriber hears the link first. The reactNative entry then gets the same URL plus the
  // launch options.
  EXPECT_EQ(withKey(lines, "linking"),
            (std::vector<json>{{{"by", "subscriber"}, {"url", "tessaly://series/42/read"}},
                               {{"by", "reactNative"},
                                {"url", "tessaly://series/42/read"},
                                {"options", {{"UIApplicationOpenURLOptionsSourceApplicationKey", "com.example.mail"}}}}}));
}

TEST_F(DeviceServiceScenarioTest, badDeviceServiceLinesGiveErrors) {
  // A notification line before any launch is refused, so it produces one error.
  const auto before = play("{\"notification\": {\"action\": \"present\", \"id\": \"x\"}}\n");
  EXPECT_EQ(withKey(before, "error").size(), 1u);  // not launched
  const auto lines = play(
      "{\"launch\": {\"mode\": \"app\"}}\n"
      "{\"notification\": {\"action\": \"fly\"}}\n"
      "{\"notification\": {\"action\": \"present\"}}\n"
      "{\"notification\": {\"action\": \"present\", \"id\": \"x\", \"trigger\": \"sometimes\"}}\n"
      "{\"notification\": {\"action\": \"present\", \"id\": \"x\", \"userInfo\": [1]}}\n"
      "{\"notification\": {\"action\": \"present\", \"id\": \"x\", \"userInfo\": {\"a\": {\"$nope\": 1}}}}\n"
      "{\"notification\": {\"action\": \"present\", \"id\": \"x\", \"userInfo\": {\"a\": {\"$data\": \"abc\"}}}}\n"
      "{\"notification\": {\"action\": \"present\", \"id\": \"x\", \"userInfo\": {\"a\": {\"$entries\": [[1]]}}}}\n"
      "{\"notification\": {\"action\": \"present\", \"id\": \"x\", \"userInfo\": {\"deep\": " +
      std::string(100, '[') + std::string(100, ']') +
      "}}}\n"
      "{\"notification\": {\"action\": \"remote\", \"userInfo\": \"text\"}}\n"
      "{\"notification\": {\"action\": \"registerToken\", \"hex\": \"xyz\"}}\n"
      "{\"notification\": 5}\n"
      "{\"windowScene\": {\"name\": \"main\", \"state\": \"sideways\"}}\n"
      "{\"windowScene\": {}}\n"
      "{\"orientation\": \"upsideDown\"}\n"
      "{\"quit\": true}\n");
  // That is one error for each of the 14 lines between launch and quit, including 100 nested
  // arrays in userInfo. The launch and quit lines produce none.
  EXPECT_EQ(withKey(lines, "error").size(), 14u);
}

// A refused line changes nothing: a scene refused for its state is not
// connected, so a later lock asks it for no geometry; an annotation of null
// is no annotation.
TEST_F(DeviceServiceScenarioTest, refusedLinesChangeNothingAndANullAnnotationIsAbsent) {
  const auto lines = play(
      "{\"launch\": {\"mode\": \"app\", \"systemVersion\": \"17.4\"}}\n"
      "{\"windowScene\": {\"name\": \"main\", \"state\": \"sideways\"}}\n"
      "{\"windowScene\": {\"name\": \"main\", \"refuseGeometry\": 5}}\n"
      "{\"call\": \"NativeOrientation.lockAsync\", \"args\": [\"landscape\"], \"id\": \"lock\"}\n"
      "{\"scene\": {\"action\": \"connect\", \"id\": \"main\", \"urls\": "
      "[{\"url\": \"tessaly://series/42/read\", \"annotation\": null}]}}\n"
      "{\"quit\": true}\n");
  // Both windowScene lines are refused; the lock call and the scene connect add no errors.
  EXPECT_EQ(withKey(lines, "error").size(), 2u);
  EXPECT_TRUE(withKey(lines, "geometryRequest").empty());
  for (const auto& l : withKey(lines, "linking")) {
    // A null annotation leaves no annotation key in the options.
    EXPECT_FALSE(l.contains("options") && l["options"].contains("UIApplicationOpenURLOptionsAnnotationKey")) << l.dump();
  }
  // Guards the loop above, which would pass vacuously with no linking lines.
  EXPECT_FALSE(withKey(lines, "linking").empty());

  // A launch refused for its sandbox leaves the system version as it was:
  // below iOS 16 a lock would set the device value.
  const auto relaunched = play(
      "{\"launch\": {\"mode\": \"app\", \"systemVersion\": \"15.7\", \"sandbox\": \"/dev/null/sandbox\"}}\n"
      "{\"launch\": {\"mode\": \"app\"}}\n"
      "{\"call\": \"NativeOrientation.lockAsync\", \"args\": [\"portrait\"], \"id\": \"lock\"}\n"
      "{\"quit\": true}\n");
  // Only the launch with the unusable sandbox is refused; the plain relaunch after it is accepted.
  EXPECT_EQ(withKey(relaunched, "error").size(), 1u);
  // No device value appears, so the refused launch's 15.7 never took effect.
  EXPECT_TRUE(withKey(relaunched, "deviceValue").empty());
}

}  // namespace
