// Real crashes: the helper crashes in a child process; the test, as the next
// launch, reads what the crash left in the sandbox.
#include <sys/wait.h>

#include <csignal>
#include <regex>

#include "CrashHelperConstants.h"
#include "CrashLoggerFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"
#include "platform/testing/TestEnvironment.h"
#include "services/NativeCrashLogger/CrashContext.h"
#include "services/NativeCrashLogger/CrashReport.h"

namespace tessaly::testing {
namespace {

using platform::Json;

// Matches only lowercase version-4 UUIDs: the third group must begin with 4 and the fourth with 8,
// 9, a or b, and any uppercase letter fails the match.
const std::regex kLowerUUID("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

// Counts UTF-8 code points by counting every byte that is not a continuation byte (10xxxxxx). For
// example, "é" is the two bytes 0xC3 0xA9, and only 0xC3 is counted, which gives 1.
std::size_t codePoints(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Returns the longest prefix that holds count code points, so a multi-byte character is never
// split. For "aéb" with count 2, the scan stops at the lead byte of 'b' (byte 3) and returns "aé".
// A shorter text comes back whole.
std::string firstCodePoints(const std::string& text, std::size_t count) {
  std::size_t i = 0, seen = 0;
  while (i < text.size()) {
    // The short-circuit means seen only advances on lead bytes. The loop breaks at the lead byte
    // of the code point with zero-based index count.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) break;
    ++i;
  }
  return text.substr(0, i);
}

class CrashCaptureTest : public CrashLoggerTest {
protected:
  // Crashes the helper and returns the pending event, checking the parts
  // every event shares.
  Json crashAndRead(const std::vector<std::string>& args, int expectedSignal, const std::string& deviceId = kVendorId) {
    // The wait status from the forked helper. WTERMSIG below is read only when WIFSIGNALED holds,
    // because it means nothing for a normal exit.
    const int status = runHelper(args);
    EXPECT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), expectedSignal);
    }
    auto text = platform::FileManager::readFile(reportFile());
    // An empty object lets the caller's lookups read null, so its expectations fail one by one
    // instead of the test stopping.
    if (!text) {
      ADD_FAILURE() << "no crash report";
      return Json::object();
    }
    auto file = platform::parseJson(*text);
    // The report must be an object whose only key is "event".
    EXPECT_TRUE(file && file->is_object() && file->size() == 1 && file->contains("event")) << *text;
    if (!file || !file->contains("event")) return Json::object();
    // Re-serialising the parsed value must give the file's exact length, so any added whitespace
    // or indentation fails this check.
    EXPECT_EQ(platform::writeJson(*file).size(), text->size()) << "not compact";
    Json event = (*file)["event"];  // a copy: a missing key reads as null, not an assertion
    EXPECT_TRUE(std::regex_match(event.value("id", ""), kLowerUUID));
    EXPECT_EQ(event["app_version"], kAppVersion);
    EXPECT_EQ(event["app_bundle_id"], kAppBundleId);
    EXPECT_EQ(event["os"], "ios");
    EXPECT_EQ(event["name"], "crash_logger-exception-caught");
    // The two user keys must agree, whether they hold a real id or "unknown".
    EXPECT_EQ(event["_user_id"], event["user_id"]);
    // A reference into the local copy: operator[] inserts null for a missing key, so absent
    // properties compare as null.
    Json& properties = event["properties"];
    EXPECT_EQ(properties["deviceModel"], "iPhone");
    EXPECT_EQ(properties["deviceManufacturer"], "Apple");
    EXPECT_EQ(properties["deviceSystem"], "iOS 17.4");
    EXPECT_EQ(properties["deviceId"], deviceId);
    EXPECT_TRUE(properties["stack"].is_string());
    return event;
  }
};

TEST_F(CrashCaptureTest, everyForcedCrashAndRealSignalLeavesItsReport) {
  struct Case {
    std::string mode;
    int terminatedBy;
    std::string type;
    int signal;  // signal reports only
    std::string message;
    std::string thread;
    std::int64_t timestamp;
  };
  // Forced crashes happen after the helper advances its manual clock by 100 ms, so their timestamp
  // is the start plus 100. "segv" and "overflow" die before any advance, so theirs stays
  // kHelperStartMs.
  const std::int64_t afterDelay = kHelperStartMs + 100;
  const Case cases[] = {
      {"force:exception", SIGABRT, "uncaught_exception", 0, "Forced exception for testing", "main", afterDelay},
      {"force:array_bounds", SIGABRT, "uncaught_exception", 0, "index 999 beyond bounds for empty array", "main",
       afterDelay},
      {"force:null_pointer", SIGSEGV, "signal", 11, "Caught signal SIGSEGV (11)", "background", afterDelay},
      {"force:abort", SIGABRT, "signal", 6, "Caught signal SIGABRT (6)", "background", afterDelay},
      {"force:fatal_error", SIGABRT, "signal", 6, "Caught signal SIGABRT (6)", "background", afterDelay},
      {"force:null", SIGABRT, "signal", 6, "Caught signal SIGABRT (6)", "background", afterDelay},
      {"segv", SIGSEGV, "signal", 11, "Caught signal SIGSEGV (11)", "main", kHelperStartMs},
      {"overflow", SIGSEGV, "signal", 11, "Caught signal SIGSEGV (11)", "main", kHelperStartMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Each case starts without the previous case's report or saved state.
    platform::FileManager::removeFile(reportFile());
    platform::FileManager::removeFile(stateFile());
    // With --identifiers the helper sets user-42, visitor-7 and visit-9. With --breadcrumbs=3 it
    // adds breadcrumbs n = 0, 1, 2 on screen "home".
    Json event = crashAndRead({c.mode, "--identifiers", "--breadcrumbs=3"}, c.terminatedBy);
    Json& properties = event["properties"];
    EXPECT_EQ(properties["type"], c.type);
    EXPECT_EQ(properties["message"], c.message);
    EXPECT_EQ(properties["thread"], c.thread);
    EXPECT_EQ(event["timestamp"], c.timestamp);
    if (c.type == "signal") {
      EXPECT_EQ(properties["signal"], c.signal);
      // "Caught signal " is 14 characters, so the next 7 are the name: "Caught signal SIGSEGV
      // (11)" gives "SIGSEGV".
      EXPECT_EQ(properties["signalName"], c.message.substr(14, 7));
      EXPECT_NE(properties["stack"].get<std::string>().find("#0 0x"), std::string::npos);
    } else {
      // contains() is checked before anything reads properties["signal"], which would otherwise
      // insert the key.
      EXPECT_FALSE(properties.contains("signal"));
      EXPECT_FALSE(properties["stack"].get<std::string>().empty());
    }
    EXPECT_EQ(event["visit_id"], "visit-9");
    EXPECT_EQ(event["_visitor_id"], "visitor-7");
    EXPECT_EQ(event["user_id"], "user-42");
    // An ASSERT here ends the whole test, remaining cases included. It guards the indexing of
    // three elements below.
    ASSERT_EQ(properties["breadcrumbs"].size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(properties["breadcrumbs"][i]["n"], i);
      EXPECT_EQ(properties["breadcrumbs"][i]["screen"], "home");
      // The breadcrumbs carry no ts of their own and are added before the clock moves, so each is
      // stamped with the start time.
      EXPECT_EQ(properties["breadcrumbs"][i]["ts"], kHelperStartMs);
    }
  }
}

TEST_F(CrashCaptureTest, aStackOverflowOnTheMainThreadIsCaughtWhenStartRanElsewhere) {
  // Here start runs on a spawned thread that is joined before the crash, while the overflow still
  // happens on the main thread. The report must name "main".
  Json event = crashAndRead({"overflow", "--start-off-main"}, SIGSEGV);
  EXPECT_EQ(event["properties"]["type"], "signal");
  EXPECT_EQ(event["properties"]["signal"], 11);
  EXPECT_EQ(event["properties"]["thread"], "main");
}

TEST_F(CrashCaptureTest, withoutIdentifiersTheEventHasFreshIdsAndAnUnknownUser) {
  // Without --identifiers nothing is set, so the three ids must be freshly made, distinct UUIDs,
  // and the user must be "unknown".
  Json event = crashAndRead({"force:abort"}, SIGABRT);
  for (const char* key : {"id", "visit_id", "_visitor_id"}) {
    EXPECT_TRUE(std::regex_match(event.value(key, ""), kLowerUUID)) << key;
  }
  EXPECT_NE(event["id"], event["visit_id"]);
  EXPECT_NE(event["id"], event["_visitor_id"]);
  EXPECT_NE(event["visit_id"], event["_visitor_id"]);
  EXPECT_EQ(event["_user_id"], "unknown");
  EXPECT_EQ(event["user_id"], "unknown");
  // The breadcrumbs are an empty array rather than absent or null.
  EXPECT_EQ(event["properties"]["breadcrumbs"], Json::array());
}

// The reason too, so that no exception makes a report the next launch
// cannot read.
TEST_F(CrashCaptureTest, onlyTheExceptionStackAndReasonAreCutToTenThousandCharacters) {
  // The helper raises a reason of kLongReasonBytes 'r' characters, and the message keeps exactly
  // kExceptionMessageLimit of them.
  Json longReason = crashAndRead({"long_reason_exception"}, SIGABRT);
  EXPECT_EQ(longReason["properties"]["message"], std::string(kExceptionMessageLimit, 'r'));

  std::string joined;
  // Builds the helper's deep symbols joined by newlines, which is longer than 10,000 code points.
  // Each symbol holds a two-byte "é", so a cut by bytes would not give this prefix.
  for (int i = 0; i < kDeepSymbolCount; ++i) joined += (i ? "\n" : "") + deepSymbol(i);
  Json exception = crashAndRead({"deep_exception"}, SIGABRT);
  const std::string stack = exception["properties"]["stack"];
  EXPECT_EQ(codePoints(stack), 10000u);
  EXPECT_EQ(stack, firstCodePoints(joined, 10000));
  EXPECT_EQ(exception["properties"]["message"], "deep");

  // Signal stacks are not cut: the 400-frame recursion must report more than 10,000 code points.
  Json signal = crashAndRead({"deep_segv"}, SIGSEGV);
  EXPECT_GT(codePoints(signal["properties"]["stack"]), 10000u);
}

TEST_F(CrashCaptureTest, anExceptionWithoutReasonReportsItsName) {
  Json event = crashAndRead({"nameless_exception"}, SIGABRT);
  // With no reason, the message falls back to the exception's name. The stack is its symbols {"a",
  // "b"} joined by a newline.
  EXPECT_EQ(event["properties"]["message"], "NamelessException");
  EXPECT_EQ(event["properties"]["stack"], "a\nb");
}

TEST_F(CrashCaptureTest, withoutSignalHandlersOnlyExceptionsAreReported) {
  // Without handlers the fault kills the helper with SIGSEGV and leaves no report, while uncaught
  // exceptions are still written.
  EXPECT_EQ(WTERMSIG(runHelper({"force:null_pointer", "--no-signal-handlers"})), SIGSEGV);
  EXPECT_FALSE(platform::FileManager::fileExists(reportFile()));
  Json event = crashAndRead({"force:exception", "--no-signal-handlers"}, SIGABRT);
  EXPECT_EQ(event["properties"]["type"], "uncaught_exception");
}

TEST_F(CrashCaptureTest, thePreviousHandlerRunsOnceAndASecondInstanceDoesNotChainToItself) {
  // --previous-handler installs the helper's own handler before the module registers, and
  // --second-instance registers a second module. Only one breadcrumb may appear.
  Json event = crashAndRead({"force:exception", "--previous-handler", "--second-instance", "--breadcrumbs=1"},
                                  SIGABRT);
  EXPECT_EQ(event["properties"]["type"], "uncaught_exception");
  EXPECT_EQ(event["properties"]["breadcrumbs"].size(), 1u);
  auto marker = platform::FileManager::readFile(caches() / kPreviousHandlerMarker);
  ASSERT_TRUE(marker);
  // The previous handler writes the exception's name to the marker, which shows it was called with
  // the exception.
  EXPECT_EQ(*marker, "GenericException");
}

TEST_F(CrashCaptureTest, theStateFilesDeviceIdWinsAndASecondCrashReplacesTheFirst) {
  // A state file written before the crash supplies the deviceId, which replaces the vendor id in
  // the report.
  platform::FileManager::writeAtomically(stateFile(), R"({"deviceId":"DEVICE-FROM-STATE","breadcrumbs":[]})");
  Json first = crashAndRead({"force:exception"}, SIGABRT, "DEVICE-FROM-STATE");
  EXPECT_EQ(first["properties"]["deviceId"], "DEVICE-FROM-STATE");
  const int status = runHelper({"segv"});
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  // Read directly rather than through crashAndRead: only the type and a new id are checked, and
  // the second report replaces the first at the same path.
  auto second = readJson(reportFile());
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)["event"]["properties"]["type"], "signal");
  EXPECT_NE((*second)["event"]["id"], first["id"]);
}

// The handler's temporary has a fixed name: a link found there (planted
// after the start removed the leftovers) goes, and the report is written to
// a file of its own, never through the link.
TEST(CrashReportFileTest, aLinkInPlaceOfTheTemporaryIsNeverWrittenThrough) {
  platform::testing::TestEnvironment env;
  const auto caches = env.sandbox() / "Caches";
  const auto outside = env.sandbox() / "outside.txt";
  platform::FileManager::writeAtomically(outside, "keep");
  platform::FileManager::createDirectories(caches);
  // The link stands at the handler's fixed temporary name and points outside the caches folder.
  std::filesystem::create_symlink(outside, caches / "crash-report.json.tmp-crash");
  CrashContext context(caches / "crash-report.json");
  context.publish(CrashContextValues{});
  CrashReport report;
  report.signal = SIGSEGV;
  report.signalName = "SIGSEGV";
  // The write must still return 0 even with the link in the way.
  EXPECT_EQ(context.write(report), 0);
  EXPECT_EQ(platform::FileManager::readFile(outside), "keep");
  const auto written = platform::FileManager::readFile(caches / "crash-report.json");
  ASSERT_TRUE(written);
  EXPECT_TRUE(platform::parseJson(*written)) << *written;
  // symlink_status looks at the link itself, not its target, so this proves the link was removed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(caches / "crash-report.json.tmp-crash")));
}

}  // namespace
}  // namespace tessaly::testing
