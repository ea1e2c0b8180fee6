// The module's functions, its persisted state and the value wrapper.
#include <filesystem>

#include "CrashLoggerFixture.h"
#include "platform/testing/Instrumentation.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/modulehost/ModuleDefinition.h"
#include "platform/testing/DescriptorsTaken.h"
#include "platform/testing/PlantedFiles.h"
#include "platform/log/LogSink.h"
#include "services/NativeCrashLogger/AnyCodable.h"
#include "services/NativeCrashLogger/CrashCapture.h"
#include "services/NativeCrashLogger/EncodedBreadcrumbs.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"
#include "services/NativeCrashLogger/ReporterState.h"

namespace tessaly::testing {
namespace {

using platform::Json;

class ModuleTest : public CrashLoggerTest {
protected:
  ModuleTest() {
    // The framework's event host must be written before the first launch. debug() reports the
    // endpoint built from it.
    writeFrameworkInfo({{"TessalyEventHost", "events.example.test"}});
    launch();
  }
};

TEST_F(ModuleTest, debugReportsItsTenKeys) {
  const Json expected = {
      {"crashReportExists", false},  {"crashReportSize", 0},
      {"stateFileExists", false},    {"endpoint", "https://events.example.test/api/1/ahoy/events"},
      {"hasUser", false},            {"breadcrumbCount", 0},
      {"exceptionHandlerInstalled", true}, {"signalHandlersInstalled", false},
      {"visitorId", "unknown"},      {"visitId", "unknown"},
  };
  // On a fresh launch the exception handler is already installed, but signal handlers wait for
  // start(true).
  EXPECT_EQ(debug(), expected);
  platform::FileManager::writeAtomically(reportFile(), "12345");
  EXPECT_EQ(debug()["crashReportExists"], true);
  // The reported size is that of the file: "12345" gives 5.
  EXPECT_EQ(debug()["crashReportSize"], 5);
  // A link in the report's place is measured as what stands there, never as
  // what it points to.
  const auto elsewhere = caches().parent_path() / "elsewhere.txt";
  platform::FileManager::writeAtomically(elsewhere, std::string(12813, 'x'));
  // create_symlink fails when the path exists, so the report is removed first.
  std::filesystem::remove(reportFile());
  std::filesystem::create_symlink(elsewhere, reportFile());
  EXPECT_EQ(debug()["crashReportExists"], true);
  EXPECT_EQ(debug()["crashReportSize"], 0);
}

// A state file that is there but cannot be read (the process out of
// descriptors) is never replaced by a state made without it: the load says
// so, saves write nothing while it stays unreadable, and the first save that
// reads it keeps its identifiers and breadcrumbs, with what came meanwhile.
TEST_F(ModuleTest, aStateFileThatCannotBeReadIsNeverReplaced) {
  // Without a way to exhaust descriptors, the test is skipped.
  if (!platform::testing::kDescriptorsMayRunOut) GTEST_SKIP() << "the undefined behaviour sanitizer needs free descriptors";
  const std::string planted =
      R"({"userId":"u-1","visitorId":"v-1","breadcrumbs":[{"message":"kept","timestamp":1}]})";
  ASSERT_TRUE(platform::FileManager::writeAtomically(stateFile(), planted));
  // Each failing step returns its own nonzero code, so the status shows which step broke.
  // Descriptors are taken only inside the child.
  const int status = platform::testing::inChild([&] {
    auto module = std::make_shared<NativeCrashLoggerModule>();
    platform::testing::DescriptorsTaken taken;
    module->loadState();
    const auto lines = platform::LogSink::standardOutput().lines();
    // The load must log the path with the EMFILE reason.
    const std::string line = "[NativeCrashLogger] cannot read " + stateFile().string() + ": Too many open files";
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) return 1;
    // A save while the file is unreadable must report failure.
    if (module->saveState()) return 2;
    taken.giveBack();
    // After the descriptors come back, the file must still be exactly the planted text.
    if (platform::FileManager::readFile(stateFile()) != planted) return 3;
    return module->saveState() ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
  const auto state = readJson(stateFile());
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["userId"], "u-1");
  EXPECT_EQ((*state)["visitorId"], "v-1");
  ASSERT_EQ((*state)["breadcrumbs"].size(), 1u);
  EXPECT_EQ((*state)["breadcrumbs"][0]["message"], "kept");
}

TEST_F(ModuleTest, startInstallsSignalHandlersOnlyWhenAskedAndKeepsThePreviousHandler) {
  // start() is called twice, and the handler saved before it must stay the same across both calls.
  const auto previous = previousExceptionHandler.load();
  call("start", Json::array({false}));
  EXPECT_EQ(debug()["signalHandlersInstalled"], false);
  call("start", Json::array({true}));
  EXPECT_EQ(debug()["signalHandlersInstalled"], true);
  EXPECT_EQ(previousExceptionHandler.load(), previous);
  EXPECT_EQ(platform::getUncaughtExceptionHandler(), &handleUncaughtException);
}

void foreignHandler(const platform::PlatformException&) {}

TEST(ExceptionHandlerChain, aSecondInstanceKeepsTheHandlerTheFirstOneReplaced) {
  platform::testing::TestEnvironment env;
  platform::setUncaughtExceptionHandler(foreignHandler);
  auto first = platform::ModuleHost::make();
  first->registerModule(std::make_shared<NativeCrashLoggerModule>());
  // The first module saves the foreign handler as the previous one.
  EXPECT_EQ(previousExceptionHandler.load(), &foreignHandler);
  auto second = platform::ModuleHost::make();
  second->registerModule(std::make_shared<NativeCrashLoggerModule>());
  // The second module finds the first's handler in place, yet the saved previous handler must
  // remain the foreign one.
  EXPECT_EQ(previousExceptionHandler.load(), &foreignHandler);
  EXPECT_EQ(platform::getUncaughtExceptionHandler(), &handleUncaughtException);
}

TEST_F(ModuleTest, breadcrumbsKeepTheLastTwoHundredAndGetATimestampOnlyWhenMissing) {
  // 201 adds with a bound of 200 drop i = 1, so the oldest kept is i = 2.
  for (int i = 1; i <= 201; ++i) call("addBreadcrumb", Json::array({{{"i", i}}}));
  EXPECT_EQ(debug()["breadcrumbCount"], 200);
  auto state = readJson(stateFile());
  ASSERT_TRUE(state);
  ASSERT_EQ((*state)["breadcrumbs"].size(), 200u);
  EXPECT_EQ((*state)["breadcrumbs"][0]["i"], 2);
  EXPECT_EQ((*state)["breadcrumbs"][199]["i"], 201);

  env_.advanceMs(1234);
  // An empty breadcrumb gets ts = start + 1234. One with ts "yesterday" keeps it, though it is no
  // number.
  call("addBreadcrumb", Json::array({Json::object()}));
  call("addBreadcrumb", Json::array({{{"ts", "yesterday"}, {"k", 1}}}));
  state = readJson(stateFile());
  // The count stays at 200, so the two new ones sit at indices 198 and 199.
  EXPECT_EQ((*state)["breadcrumbs"][198], Json({{"ts", platform::testing::kDefaultStartMs + 1234}}));
  EXPECT_EQ((*state)["breadcrumbs"][199], Json({{"ts", "yesterday"}, {"k", 1}}));
}

// Below the count, a bound on their size: the oldest go first, and the state
// file stays one the next launch reads (200 of 50 KB once made 10 MB, and
// the next launch loaded nothing).
TEST_F(ModuleTest, largeBreadcrumbsDropTheOldestSoThatTheStateReadsBack) {
  if (platform::testing::kThreadSanitizer) GTEST_SKIP() << "megabytes of JSON take minutes under ThreadSanitizer";
  // A userId of the maximum size shows that identifiers count toward the file's bound.
  call("setIdentifiers", Json::array({{{"userId", std::string(kMaxIdentifierBytes, 'u')}, {"visitId", "s"}}}));
  const std::string pad(50'000, 'p');
  // 200 pads of 50,000 bytes would be about 10 MB, so the oldest must be dropped.
  for (int i = 0; i < 200; ++i) call("addBreadcrumb", Json::array({{{"i", i}, {"pad", pad}}}));
  const auto held = debug()["breadcrumbCount"].get<std::int64_t>();
  EXPECT_GT(held, 10);
  EXPECT_LT(held, 200);
  const auto text = platform::FileManager::readFile(stateFile());
  ASSERT_TRUE(text);
  // The file stays within the breadcrumb bound plus twice the identifier bound.
  EXPECT_LE(text->size(), kMaxBreadcrumbsBytes + 2 * kMaxIdentifierBytes);
  const auto state = platform::parseJson(*text);
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["breadcrumbs"].size(), static_cast<std::size_t>(held));
  // The newest are kept: with, say, held = 19, indices 0 to 18 hold i = 181 to 199.
  EXPECT_EQ((*state)["breadcrumbs"][0]["i"], 200 - held);
  EXPECT_EQ((*state)["breadcrumbs"].back()["i"], 199);

  launch();
  EXPECT_EQ(debug()["breadcrumbCount"], held);
  EXPECT_EQ(debug()["visitId"], "s");
  // Small ones fill up to the count again.
  for (int i = 0; i < 200; ++i) call("addBreadcrumb", Json::array({{{"i", i}}}));
  EXPECT_EQ(debug()["breadcrumbCount"], 200);

  // A file that holds more (5 MB, written before the bound) loads its newest.
  Json crumbs = Json::array();
  for (int i = 0; i < 100; ++i) crumbs.push_back({{"i", i}, {"pad", pad}});
  platform::FileManager::writeAtomically(stateFile(), platform::writeJson({{"breadcrumbs", crumbs}}));
  launch();
  // Of a 5 MB file, as many of the newest as fit are loaded, the same count as before.
  EXPECT_EQ(debug()["breadcrumbCount"], held);
}

TEST_F(ModuleTest, identifiersReachTheStateFileOnlyWithTheNextSave) {
  // An empty object still sets a user, while visitor and visit stay "unknown".
  call("setIdentifiers", Json::array({Json::object()}));
  EXPECT_EQ(debug()["hasUser"], true);
  EXPECT_EQ(debug()["visitorId"], "unknown");
  EXPECT_EQ(debug()["visitId"], "unknown");
  call("setIdentifiers", Json::array({{{"userId", "u1"}, {"visitorId", "v1"}, {"visitId", "s1"}, {"other", "x"}}}));
  // setIdentifiers does not save, so no state file exists and the next launch finds no user.
  EXPECT_FALSE(platform::FileManager::fileExists(stateFile()));
  launch();
  EXPECT_EQ(debug()["hasUser"], false);

  call("setIdentifiers", Json::array({{{"userId", "u1"}, {"visitorId", "v1"}}}));
  // This add saves, and the identifiers set just before are saved with it.
  call("addBreadcrumb", Json::array({{{"a", 1}}}));
  launch();
  const Json after = debug();
  EXPECT_EQ(after["hasUser"], true);
  EXPECT_EQ(after["visitorId"], "v1");
  // The second setIdentifiers omitted visitId, which reads "unknown" after reload. The saved file
  // has no visitId key, and the unused "other" key is never stored.
  EXPECT_EQ(after["visitId"], "unknown");
  EXPECT_EQ(after["breadcrumbCount"], 1);
  EXPECT_EQ(*readJson(stateFile()), Json::parse(R"({"userId":"u1","visitorId":"v1","breadcrumbs":[{"a":1,"ts":1767225600000}]})"));
}

TEST_F(ModuleTest, anIgnoredKeyOfAnySizeDoesNotRefuseTheIdentifiers) {
  call("setIdentifiers", Json::array({{{"userId", "u"}, {"visitId", std::string(kMaxIdentifierBytes, 's')},
                                      {"note", std::string(5000, 'n')}}}));
  EXPECT_EQ(debug()["hasUser"], true);
  // A visitId of exactly kMaxIdentifierBytes is accepted.
  EXPECT_EQ(debug()["visitId"], std::string(kMaxIdentifierBytes, 's'));
}

TEST_F(ModuleTest, wrongArgumentsAreRefusedBeforeAnythingChanges) {
  struct Case {
    std::string function;
    Json args;
  };
  const Case cases[] = {
      {"setIdentifiers", Json::array({{{"userId", 5}}})},
      {"setIdentifiers", Json::array({"u"})},
      {"addBreadcrumb", Json::array({Json::array()})},
      {"start", Json::array({"yes"})},
      {"forceCrash", Json::array({7})},
      // Larger than the state file and the reports carry.
      {"setIdentifiers", Json::array({{{"userId", std::string(kMaxIdentifierBytes + 1, 'u')}}})},
      {"setIdentifiers", Json::array({{{"userId", "u"}, {"visitId", std::string(kMaxIdentifierBytes + 1, 'v')}}})},
      {"addBreadcrumb", Json::array({{{"pad", std::string(kMaxBreadcrumbBytes, 'p')}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function + c.args.dump());
    // The outcome is read directly, because call() would fail on a rejection.
    auto outcome = js_->call("NativeCrashLogger." + c.function, c.args)->outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, platform::CallOutcome::Kind::Rejected);
  }
  // None of the refused calls changed the identifiers or the breadcrumbs.
  EXPECT_EQ(debug()["hasUser"], false);
  EXPECT_EQ(debug()["breadcrumbCount"], 0);
}

TEST_F(ModuleTest, everyValueKindSurvivesTheStateFile) {
  const Json crumb = Json::parse(
      R"({"float":1.5,"text":"s","flag":true,"none":null,"list":[1,"x",2.25,false],"object":{"g":2,"h":[null]},"big":-9007199254740993,"ts":1})");
  // The breadcrumb is planted in the file, so the launch loads it.
  platform::FileManager::writeAtomically(stateFile(), platform::writeJson({{"breadcrumbs", Json::array({crumb})}}));
  launch();
  EXPECT_EQ(debug()["breadcrumbCount"], 1);
  call("addBreadcrumb", Json::array({{{"ts", 2}}}));  // saves what was loaded
  const Json saved = (*readJson(stateFile()))["breadcrumbs"][0];
  // -9007199254740993 lies past 2^53 and has no exact double, so equality shows it stayed an
  // integer.
  EXPECT_EQ(saved, crumb);
  EXPECT_TRUE(saved["float"].is_number_float());
  EXPECT_TRUE(saved["object"]["g"].is_number_integer());
  EXPECT_TRUE(saved["list"][2].is_number_float());
  EXPECT_TRUE(saved["flag"].is_boolean());
}

TEST_F(ModuleTest, theDeepestBreadcrumbAcceptedReadsBackAfterARestart) {
  Json deepest = Json::array();
  // The nesting is built so the breadcrumb, inside the call's argument array, reaches the deepest
  // level accepted.
  for (std::size_t depth = 2; depth < platform::kMaxArgumentDepth; ++depth) deepest = Json::array({std::move(deepest)});
  launch();
  call("addBreadcrumb", Json::array({Json{{"deep", deepest}}}));  // the breadcrumb object is the last level
  EXPECT_EQ(debug()["breadcrumbCount"], 1);
  launch();
  EXPECT_EQ(debug()["breadcrumbCount"], 1);
}

TEST_F(ModuleTest, aStateFileThatDoesNotDecodeIsNotLoadedAtAll) {
  // Every file below must fail as a whole: deep nesting, text after a NUL, missing or wrong-typed
  // fields, an oversized deviceId, a top-level array, or text that is not JSON.
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  const std::string files[] = {
      R"({"userId":"u","breadcrumbs":[{"a":)" + deep + "}]}",
      R"({"userId":"u","breadcrumbs":[]})" + std::string("\0 trailing", 10),
      R"({"userId":"u"})",
      R"({"userId":"u","breadcrumbs":{}})",
      R"({"userId":"u","breadcrumbs":[1]})",
      R"({"userId":5,"breadcrumbs":[]})",
      R"({"userId":"u","visitId":[],"breadcrumbs":[]})",
      R"({"userId":"u","deviceId":")" + std::string(kMaxIdentifierBytes + 1, 'd') + R"(","breadcrumbs":[]})",
      R"([1,2])",
      "not json",
  };
  for (const std::string& text : files) {
    SCOPED_TRACE(text.substr(0, 60));
    platform::FileManager::writeAtomically(stateFile(), text);
    launch();
    EXPECT_EQ(debug()["hasUser"], false);
    EXPECT_EQ(debug()["breadcrumbCount"], 0);
  }
  // A null userId is accepted, so this file loads with no user and visitId "s".
  platform::FileManager::writeAtomically(stateFile(), R"({"userId":null,"visitId":"s","breadcrumbs":[]})");
  launch();
  EXPECT_EQ(debug()["hasUser"], false);
  EXPECT_EQ(debug()["visitId"], "s");
}

TEST_F(ModuleTest, aPlantedStateFileCountsAsMissingAndTheLaunchGoesOn) {
  for (const auto& planted : platform::testing::kPlantedFiles) {
    SCOPED_TRACE(planted.name);
    platform::testing::plant(planted.kind, stateFile(), R"({"userId":"u","breadcrumbs":[{"n":1}]})");
    {
      const platform::testing::FifoRelease release({stateFile()});
      // If the file blocks a reader, releasing it would make released() true.
      launch();
      EXPECT_FALSE(release.released()) << "the launch waited for a writer";
    }
    EXPECT_EQ(debug()["hasUser"], false);
    EXPECT_EQ(debug()["breadcrumbCount"], 0);
    // The save replaces the planted entry with a regular file holding only the new breadcrumb.
    call("addBreadcrumb", Json::array({{{"n", 2}}}));  // the next save puts a file of its own in place
    EXPECT_EQ((*readJson(stateFile()))["breadcrumbs"].size(), 1u);
  }
}

TEST(AnyCodable, readsAndWritesKindsInItsOrder) {
  struct Case {
    std::string json;
    std::string written;
  };
  const Case cases[] = {
      {"true", "true"},
      {"7", "7"},
      {"1.0", "1"},  // an integer reading accepts an exact number
      {"1.5", "1.5"},
      {"18446744073709551615", "1.8446744073709552e+19"},  // past 64 bits: a floating-point number
      {R"("t")", R"("t")"},
      {R"([1,[true,null],{"a":"b"}])", R"([1,[true,null],{"a":"b"}])"},
      {"null", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Each value is decoded into AnyCodable and encoded back; the result must be written as in the
    // table.
    EXPECT_EQ(platform::writeJson(AnyCodable::decode(Json::parse(c.json)).encode()), c.written);
  }
  const Json binary = Json::binary({1, 2, 3});
  // Binary data is kept, but it encodes as null.
  EXPECT_EQ(AnyCodable(binary).encode(), nullptr);  // kept, written as null
  const Json dictionary = {{"a", 1}, {"b", {1, 2}}};
  // A dictionary survives the round trip unchanged.
  EXPECT_EQ(fromAnyCodable(toAnyCodable(dictionary)), dictionary);
}

TEST(EncodedBreadcrumbs, joinsToTheBytesOfAWholeConversion) {
  const Json values = Json::parse(R"([{"ts":1},{"a":1.5,"b":"t","c":[1,null,{"d":false}],"e":{}},{}])");
  std::vector<Breadcrumb> breadcrumbs;
  for (const auto& value : values) breadcrumbs.push_back(toAnyCodable(value));
  // These two values test the encoder's number and binary rules.
  breadcrumbs[1].emplace("big", AnyCodable(Json(18446744073709551615u)));  // written as a floating-point number
  breadcrumbs[1].emplace("bytes", AnyCodable(Json::binary({1, 2})));      // written as null
  ReporterState with;
  with.userId = "u";
  // The quote in visitorId must be escaped the same way by both paths.
  with.visitorId = "v\"q";
  with.deviceId = "d";
  const ReporterState states[] = {ReporterState{}, with};
  for (const auto& identifiers : states) {
    SCOPED_TRACE(platform::writeJson(identifiers.encode()));
    ReporterState state = identifiers;
    EncodedBreadcrumbs encoded;
    auto expectSameBytes = [&] {
      // The kept encoding must give exactly the bytes of a whole conversion, both for the state
      // file and for the report's array.
      EXPECT_EQ(state.encodeText(encoded.stateArray()), platform::writeJson(state.encode()));
      Json unwrapped = Json::array();
      for (const auto& breadcrumb : state.breadcrumbs) unwrapped.push_back(fromAnyCodable(breadcrumb));
      EXPECT_EQ(encoded.reportArray(), platform::writeJson(unwrapped));
    };
    expectSameBytes();
    state.breadcrumbs = breadcrumbs;
    encoded.assign(breadcrumbs);
    expectSameBytes();
    state.breadcrumbs.push_back(breadcrumbs[0]);
    encoded.append(breadcrumbs[0]);
    state.breadcrumbs.erase(state.breadcrumbs.begin(), state.breadcrumbs.begin() + 2);
    // Four breadcrumbs less the oldest two leave the original third and the appended copy of the
    // first.
    encoded.dropOldest(2);
    expectSameBytes();
  }
}

// Each load replaces what the last one held: sizes from before it do not
// count against the breadcrumbs it brings.
TEST_F(ModuleTest, aSecondLoadKeepsEveryBreadcrumbThatFits) {
  Json crumbs = Json::array();
  // 15 breadcrumbs of 50,000-byte pads, about 750 KB, are expected to fit, so all must survive
  // every load.
  for (int i = 0; i < 15; ++i) crumbs.push_back({{"i", i}, {"pad", std::string(50'000, 'p')}});
  platform::FileManager::writeAtomically(stateFile(), platform::writeJson({{"userId", "u"}, {"breadcrumbs", crumbs}}));
  auto module = std::make_shared<NativeCrashLoggerModule>();
  for (int load = 1; load <= 3; ++load) {
    SCOPED_TRACE(load);
    module->loadState();
    ASSERT_TRUE(module->saveState());
    // Each load replaces the last one's sizes, so the second and third loads keep all 15 too.
    EXPECT_EQ((*readJson(stateFile()))["breadcrumbs"], crumbs);
  }
}

TEST_F(ModuleTest, saveStateTellsWhetherTheStateReachedItsFile) {
  auto module = std::make_shared<NativeCrashLoggerModule>();
  EXPECT_TRUE(module->saveState());
  EXPECT_TRUE(readJson(stateFile()).has_value());
  // A folder in the file's place: the write fails and the folder stays.
  std::filesystem::remove(stateFile());
  // A folder stands in place of the file, so the write must fail and leave the folder as it is.
  std::filesystem::create_directory(stateFile());
  EXPECT_FALSE(module->saveState());
  EXPECT_TRUE(std::filesystem::is_directory(stateFile()));
}

}  // namespace
}  // namespace tessaly::testing
