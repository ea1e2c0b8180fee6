#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/BackgroundTransferService.h"
#include "platform/net/BackgroundURLSession.h"
#include "platform/testing/TestEnvironment.h"

namespace platform {
namespace {

// Nothing listens on port 1: a transfer there ends at once with an error.
constexpr const char* kRefusedURL = "http://127.0.0.1:1/cover.png";

class CompletionCounter final : public BackgroundSessionDelegate {
public:
  void didFinishDownloading(const BackgroundDownloadTask&, const std::filesystem::path&) override {}
  void didComplete(const BackgroundDownloadTask&, const std::optional<Error>&) override { ++completed; }
  void didFinishEvents() override {}
  std::atomic<int> completed{0};
};

class BackgroundTransferServiceTest : public ::testing::Test {
protected:
  BackgroundTransferServiceTest() { service_.setTimeouts(1.5, 4.0); }
  ~BackgroundTransferServiceTest() override {
    service_.performPendingTransfers();
    env_.settle();
  }

  testing::TestEnvironment env_;
  BackgroundTransferService& service_ = BackgroundTransferService::shared();
};

TEST_F(BackgroundTransferServiceTest, aPausedServiceLeavesTheTaskAnEarlierRunLeftRunning) {
  // As an earlier process that ended mid-transfer leaves it.
  const std::string identifier = "paused.restore";
  const Json task = {{"id", 4}, {"url", kRefusedURL}, {"description", ""}, {"state", "running"}};
  ASSERT_TRUE(FileManager::writeAtomically(Sandbox::backgroundTransfers() / identifier / "tasks.json",
                                           writeJson(Json{{"tasks", Json::array({task})}, {"nextId", 5}})));

  // A run that ends before its transfers must not perform, and so consume,
  // the task of another.
  service_.setTransfersPaused(true);
  EXPECT_EQ(service_.taskURLs(identifier), std::vector<std::string>{kRefusedURL});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(service_.identifiersWithWaitingEvents().empty());

  service_.performPendingTransfers();
  EXPECT_EQ(service_.identifiersWithWaitingEvents(), std::vector<std::string>{identifier});
}

// A task file of another shape, planted or from an older run, loads what it
// can and nothing else.
TEST_F(BackgroundTransferServiceTest, aTaskFileWithMembersMissingLoadsWhatItHolds) {
  service_.setTransfersPaused(true);
  const Json task = {{"id", 2}, {"url", kRefusedURL}, {"state", "suspended"}};
  const struct {
    const char* identifier;
    Json state;
    std::vector<std::string> urls;
  } cases[] = {
      {"shape.no-tasks", {{"nextId", 3}}, {}},
      {"shape.no-next-id", {{"tasks", Json::array({task})}}, {kRefusedURL}},
      {"shape.task-without-id", {{"tasks", Json::array({{{"url", kRefusedURL}}})}}, {}},
      {"shape.url-of-another-type", {{"tasks", Json::array({{{"id", 2}, {"url", 5}}})}}, {}},
      {"shape.error-of-another-type", {{"tasks", Json::array({{{"id", 2}, {"error", {{"code", "x"}}}}})}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    ASSERT_TRUE(FileManager::writeAtomically(Sandbox::backgroundTransfers() / c.identifier / "tasks.json",
                                             writeJson(c.state)));
    EXPECT_EQ(service_.taskURLs(c.identifier), c.urls);
  }
}

TEST_F(BackgroundTransferServiceTest, aForgottenTasksIdentifierNamesNoLaterTask) {
  auto delegate = std::make_shared<CompletionCounter>();
  auto session = BackgroundURLSession::make(BackgroundSessionConfiguration::withIdentifier("ids.unique"), delegate);
  auto first = session->downloadTask(*URL::parse(kRefusedURL));
  first->resume();
  service_.performPendingTransfers();
  env_.settle();
  ASSERT_EQ(delegate->completed, 1);
  EXPECT_EQ(first->state(), BackgroundTaskState::Completed);

  auto second = session->downloadTask(*URL::parse("http://127.0.0.1:1/other.png"));
  EXPECT_NE(second->taskIdentifier(), first->taskIdentifier());
  EXPECT_FALSE(first->originalURL().has_value());
  EXPECT_EQ(first->state(), BackgroundTaskState::Completed);
}

}  // namespace
}  // namespace platform
