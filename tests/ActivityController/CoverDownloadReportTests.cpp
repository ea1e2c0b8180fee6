/*
 * Tests the naming of cover download triggers and outcomes, the dictionary form of a report, the
 * shortening of long report text, and the shared report log kept in user defaults. The log tests
 * record through CoverDownloadReports::shared() and read back with loadReports(). The callback
 * tests check three things about the onRecord callback: it runs outside the log's lock, cancelling
 * waits for a call in progress and stops later ones, and a newer callback replaces an older one.
 * The last test drives the cover store with megabyte URL texts, then parses the defaults file to
 * check that every stored message was shortened and the other preferences survived.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ActivityController/CoverDownloadReports.h"
#include "CoverFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UTF8.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/TestEnvironment.h"

namespace tessaly {
namespace {

using platform::Json;

// Raw values match case by case: "Launch" and the empty text give nullopt, each outcome
// round-trips through rawValue, and cached counts as a success while deferred does not.
TEST(CoverDownloadVocabularyTest, rawValuesMatchExactly) {
  EXPECT_EQ(coverDownloadTrigger("launch"), CoverDownloadTrigger::launch);
  EXPECT_EQ(coverDownloadTrigger("background_session"), CoverDownloadTrigger::backgroundSession);
  EXPECT_EQ(coverDownloadTrigger("activity_started"), CoverDownloadTrigger::activityStarted);
  EXPECT_EQ(coverDownloadTrigger("Launch"), std::nullopt);
  EXPECT_EQ(coverDownloadTrigger(""), std::nullopt);
  for (auto outcome : {CoverDownloadOutcome::downloaded, CoverDownloadOutcome::cached, CoverDownloadOutcome::deferred,
                       CoverDownloadOutcome::failed}) {
    EXPECT_EQ(coverDownloadOutcome(rawValue(outcome)), outcome);
  }
  EXPECT_EQ(coverDownloadOutcome("success"), std::nullopt);
  EXPECT_TRUE(countsAsSuccess(CoverDownloadOutcome::cached));
  EXPECT_FALSE(countsAsSuccess(CoverDownloadOutcome::deferred));
}

class CoverDownloadReportsTest : public ::testing::Test {
protected:
  // A failed foreground report whose bytes field carries n, so the log tests can tell entries
  // apart and check their order by that field.
  static CoverDownloadReport numbered(int n) {
    CoverDownloadReport report(CoverDownloadTrigger::foreground, CoverDownloadOutcome::failed);
    report.bytes = n;
    return report;
  }
  platform::testing::TestEnvironment env_;
};

TEST_F(CoverDownloadReportsTest, dictionaryLeavesAbsentFieldsOut) {
  // occurredAt takes the environment's clock, so advancing it 1234 ms gives kDefaultStartMs + 1234
  // in the dictionary.
  env_.advanceMs(1234);
  CoverDownloadReport bare(CoverDownloadTrigger::app, CoverDownloadOutcome::cached);
  // A bare report has exactly four keys: replacedInvalidFile is written even when false, while
  // every optional field that was never set is left out.
  EXPECT_EQ(reportDictionary(bare), (Json{{"trigger", "app"},
                                          {"outcome", "cached"},
                                          {"replacedInvalidFile", false},
                                          {"occurredAt", platform::testing::kDefaultStartMs + 1234}}));

  CoverDownloadReport full(CoverDownloadTrigger::backgroundSession, CoverDownloadOutcome::failed);
  full.fileName = "c.png";
  full.activityId = "A";
  full.reason = "http_status";
  full.message = "Status: 404";
  full.httpStatus = 404;
  full.durationMs = 12;
  full.appState = "background";
  full.replacedInvalidFile = true;
  full.deferredFrom = CoverDownloadTrigger::launch;
  const Json dictionary = reportDictionary(full);
  EXPECT_EQ(dictionary.at("httpStatus"), 404);
  EXPECT_FALSE(dictionary.contains("bytes"));
  EXPECT_EQ(dictionary.at("deferredFrom"), "launch");
  EXPECT_EQ(dictionary.at("trigger"), "background_session");
  EXPECT_EQ(dictionary.at("replacedInvalidFile"), true);
  // Twelve keys: the four always present plus fileName, activityId, reason, message, httpStatus,
  // durationMs, appState and deferredFrom; bytes was never set, so it stays out.
  EXPECT_EQ(dictionary.size(), 12u);
}

TEST(ReportTextTest, aLongTextKeepsItsBeginningAndEndAroundAnEllipsis) {
  // The three-byte ellipsis that reportText puts where it cuts the middle out of a long text.
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"one over", std::string(kMaxReportTextBytes, 'a') + "z"},
      {"a megabyte", "Cannot create URL from the urlString: " + std::string(1'000'000, 'u') + "/cover.png."},
      // Two-byte and four-byte sequences are never cut in their middle.
      {"two-byte letters", std::string(3000, 'a') + [] {
         std::string e;
         for (int i = 0; i < 3000; ++i) e += "\xC3\xA9";
         return e;
       }()},
      {"four-byte letters", [] {
         std::string e;
         for (int i = 0; i < 1000; ++i) e += "\xF0\x9F\x93\x9A";
         return e;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shortened = reportText(c.text);
    // The result never exceeds kMaxReportTextBytes and gives up fewer than 8 bytes of room, so a
    // cut only steps back far enough to keep whole characters, which isValidUTF8 confirms.
    EXPECT_LE(shortened.size(), kMaxReportTextBytes);
    EXPECT_GT(shortened.size(), kMaxReportTextBytes - 8);
    EXPECT_TRUE(platform::isValidUTF8(shortened));
    const auto cut = shortened.find(ellipsis);
    ASSERT_NE(cut, std::string::npos);
    // Everything before the ellipsis must be the text's own beginning, and below, everything after
    // it must be the text's own end.
    EXPECT_EQ(c.text.compare(0, cut, shortened, 0, cut), 0);
    const std::string tail = shortened.substr(cut + ellipsis.size());
    EXPECT_EQ(c.text.compare(c.text.size() - tail.size(), tail.size(), tail), 0);
  }
  // The empty text, a short message and a text of exactly kMaxReportTextBytes all come back
  // unchanged, so shortening starts only above the limit.
  for (const std::string& kept : {std::string(), std::string("Status: 404"), std::string(kMaxReportTextBytes, 'a')}) {
    EXPECT_EQ(reportText(kept), kept);
  }
}

TEST_F(CoverDownloadReportsTest, logKeepsTheNewestFifty) {
  auto& reports = CoverDownloadReports::shared();
  for (int n = 0; n < 50; ++n) reports.record(numbered(n));
  ASSERT_EQ(reports.loadReports().size(), 50u);
  // The 51st record drops the oldest entry: the log is kept oldest first, so after it the front
  // holds bytes 1 and the back holds bytes 50.
  reports.record(numbered(50));
  const auto log = reports.loadReports();
  ASSERT_EQ(log.size(), 50u);
  EXPECT_EQ(log.front().at("bytes"), 1);
  EXPECT_EQ(log.back().at("bytes"), 50);
}

TEST_F(CoverDownloadReportsTest, aLogWithANonDictionaryReadsEmptyAndIsReplaced) {
  // set answers nullopt on success. The stored array holds a non-dictionary, so the whole log
  // reads empty, and the next record replaces it instead of appending to the old entries. A stored
  // non-array also reads empty.
  ASSERT_EQ(std::nullopt, platform::UserDefaults::standard().set(kCoverDownloadReportsKey, Json::array({Json::object(), "text"})));
  auto& reports = CoverDownloadReports::shared();
  EXPECT_TRUE(reports.loadReports().empty());
  reports.record(numbered(7));
  const auto log = reports.loadReports();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].at("bytes"), 7);
  ASSERT_EQ(std::nullopt, platform::UserDefaults::standard().set(kCoverDownloadReportsKey, Json("not an array")));
  EXPECT_TRUE(reports.loadReports().empty());
}

TEST_F(CoverDownloadReportsTest, onRecordRunsOutsideTheLockAndMayRecordAgain) {
  auto& reports = CoverDownloadReports::shared();
  int calls = 0;
  bool lockWasFree = false;
  const auto subscription = reports.setOnRecord([&] {
    ++calls;
    lockWasFree = false;
    // A successful try_lock from inside the callback shows that record released its lock before
    // calling back.
    if (reports.lockForTesting().try_lock()) {
      lockWasFree = true;
      reports.lockForTesting().unlock();
    }
    // The first call records again, which calls the callback a second time, so calls reaches 2 and
    // both reports are stored.
    if (calls == 1) reports.record(numbered(2));  // would deadlock under the lock
  });
  reports.record(numbered(1));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(lockWasFree);
  EXPECT_EQ(reports.loadReports().size(), 2u);
}

// A global flag, because the hook is a plain function pointer and cannot capture test state.
std::atomic<bool> releaseRecording{false};
void releaseTheRecordingThread() { releaseRecording = true; }

// A record on another thread has taken the callback and is inside it when
// the owner cancels: the cancel returns only after that call, and no call
// comes after it.
TEST_F(CoverDownloadReportsTest, onceTheCancelReturnsTheCallbackNeverRuns) {
  auto& reports = CoverDownloadReports::shared();
  std::atomic<int> entered{0};
  std::atomic<int> returned{0};
  auto subscription = reports.setOnRecord([&] {
    ++entered;
    while (!releaseRecording) std::this_thread::yield();
    ++returned;
  });
  releaseRecording = false;
  // Only this hook sets releaseRecording, so the spinning callback can finish only once the gate
  // calls the hook; returned being 1 right after cancel shows that cancel waited for that call.
  platform::ListenerGate::setCloseBlocksHook(&releaseTheRecordingThread);
  std::thread recording([&] { reports.record(numbered(1)); });
  while (entered == 0) std::this_thread::yield();
  subscription.cancel();
  EXPECT_EQ(returned.load(), 1);
  recording.join();
  // A record after the cancel must not enter the callback, so entered stays at 1.
  reports.record(numbered(2));
  EXPECT_EQ(entered.load(), 1);
  // Clear the hook so that later gate closes do not call it.
  platform::ListenerGate::setCloseBlocksHook(nullptr);
}

TEST_F(CoverDownloadReportsTest, aNewerCallbackReplacesTheOlderAndOutlivesItsCancel) {
  auto& reports = CoverDownloadReports::shared();
  int older = 0, newer = 0;
  auto first = reports.setOnRecord([&] { ++older; });
  auto second = reports.setOnRecord([&] { ++newer; });
  reports.record(numbered(1));
  // Cancelling the replaced subscription leaves the newer callback in place; only cancelling the
  // newer one stops the calls.
  first.cancel();
  reports.record(numbered(2));
  EXPECT_EQ(older, 0);
  EXPECT_EQ(newer, 2);
  second.cancel();
  reports.record(numbered(3));
  EXPECT_EQ(newer, 2);
}

}  // namespace

namespace testing {
namespace {

// A URL text that does not parse is repeated in the report's message: nine
// of a megabyte each once made a defaults file the next launch could not
// read, and every preference was lost with it.
TEST_F(CoverTest, reportsOfHugeURLTextsLeaveDefaultsThatReadBack) {
  // An unrelated preference, stored first, shows whether the whole defaults file can still be read
  // afterwards.
  ASSERT_EQ(platform::UserDefaults::standard().set("theme", "dark"), std::nullopt);
  // The space in the host makes the URL fail to parse, so each download answers with a message
  // that repeats the whole megabyte of text.
  const std::string text = "http://exa mple.com/" + std::string(1'000'000, 'a') + "/cover.png";
  for (int i = 0; i < 9; ++i) {
    const auto result = download(text);
    EXPECT_EQ(result.message, "Cannot create URL from the urlString: " + text + ".");
  }
  // Read and parse the raw defaults file, as the next launch would.
  const auto file = platform::FileManager::readFile(platform::Sandbox::userDefaultsFile());
  ASSERT_TRUE(file);
  const auto defaults = platform::parseJson(*file);
  ASSERT_TRUE(defaults);
  EXPECT_EQ((*defaults)["theme"], "dark");
  const Json& log = (*defaults)[kCoverDownloadReportsKey];
  ASSERT_EQ(log.size(), 9u);
  for (const Json& report : log) {
    const std::string message = report["message"];
    // Each stored message fits kMaxReportTextBytes and still keeps its start and its last 15
    // bytes, "aaaa/cover.png.".
    EXPECT_LE(message.size(), kMaxReportTextBytes);
    EXPECT_EQ(message.rfind("Cannot create URL from the urlString: http://exa mple.com/aaaa", 0), 0u);
    EXPECT_EQ(message.substr(message.size() - 15), "aaaa/cover.png.");
  }
}

}  // namespace
}  // namespace testing
}  // namespace tessaly
