#include <gtest/gtest.h>

#include "ActivityController/CoverDownloadReports.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/TestEnvironment.h"

namespace tessaly {
namespace {

using platform::Json;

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
  static CoverDownloadReport numbered(int n) {
    CoverDownloadReport report(CoverDownloadTrigger::foreground, CoverDownloadOutcome::failed);
    report.bytes = n;
    return report;
  }
  platform::testing::TestEnvironment env_;
};

TEST_F(CoverDownloadReportsTest, dictionaryLeavesAbsentFieldsOut) {
  env_.advanceMs(1234);
  CoverDownloadReport bare(CoverDownloadTrigger::app, CoverDownloadOutcome::cached);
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
  EXPECT_EQ(dictionary.size(), 12u);
}

TEST_F(CoverDownloadReportsTest, logKeepsTheNewestFifty) {
  auto& reports = CoverDownloadReports::shared();
  for (int n = 0; n < 50; ++n) reports.record(numbered(n));
  ASSERT_EQ(reports.loadReports().size(), 50u);
  reports.record(numbered(50));
  const auto log = reports.loadReports();
  ASSERT_EQ(log.size(), 50u);
  EXPECT_EQ(log.front().at("bytes"), 1);
  EXPECT_EQ(log.back().at("bytes"), 50);
}

TEST_F(CoverDownloadReportsTest, aLogWithANonDictionaryReadsEmptyAndIsReplaced) {
  platform::UserDefaults::standard().set(kCoverDownloadReportsKey, Json::array({Json::object(), "text"}));
  auto& reports = CoverDownloadReports::shared();
  EXPECT_TRUE(reports.loadReports().empty());
  reports.record(numbered(7));
  const auto log = reports.loadReports();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].at("bytes"), 7);
  platform::UserDefaults::standard().set(kCoverDownloadReportsKey, Json("not an array"));
  EXPECT_TRUE(reports.loadReports().empty());
}

TEST_F(CoverDownloadReportsTest, onRecordRunsOutsideTheLockAndMayRecordAgain) {
  auto& reports = CoverDownloadReports::shared();
  int calls = 0;
  bool lockWasFree = false;
  reports.setOnRecord([&] {
    ++calls;
    lockWasFree = false;
    if (reports.lock().try_lock()) {
      lockWasFree = true;
      reports.lock().unlock();
    }
    if (calls == 1) reports.record(numbered(2));  // would deadlock under the lock
  });
  reports.record(numbered(1));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(lockWasFree);
  EXPECT_EQ(reports.loadReports().size(), 2u);
  reports.setOnRecord(nullptr);
}

}  // namespace
}  // namespace tessaly
