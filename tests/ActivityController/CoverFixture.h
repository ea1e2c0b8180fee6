#pragma once
// The cover pipeline against a real loopback server: a fresh sandbox with
// the app-group container, short network time-outs (real time), and helpers
// that run the store's download as a task and settle.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ActivityController/AppGroup.h"
#include "ActivityController/CoverBackgroundSession.h"
#include "ActivityController/CoverDownloadReports.h"
#include "ActivityController/CoverStore.h"
#include "tests/support/CoverServer.h"
#include "platform/dispatch/AsyncValue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/BackgroundTransferService.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/testing/WaitingFor.h"

namespace tessaly::testing {

// A disk that is full beyond `bytes` per file, for this process, while the
// object lives: a write past it fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
public:
  explicit FileSizeLimit(std::uint64_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit saved_{};
  void (*previousHandler_)(int);
};

// Above what the reports, preferences and task files write in a test.
inline constexpr std::uint64_t kFullDiskBytes = 256 * 1024;

class CoverTest : public ::testing::Test {
protected:
  CoverTest() {
    std::filesystem::create_directories(container());
    // Short enough that a stalling server costs little, long enough for a
    // loaded machine under the sanitizers to answer a loopback request.
    CoverStore::shared().setTimeouts(1.5, 4.0);
    platform::BackgroundTransferService::shared().setTimeouts(1.5, 4.0);
  }

  // No background transfer may outlive the test process's statics.
  ~CoverTest() override {
    server_.releaseStalls();
    const platform::testing::WaitingFor waiting("the background transfers");
    platform::BackgroundTransferService::shared().performPendingTransfers();
  }

  static std::filesystem::path container() { return platform::Sandbox::appGroupContainer(appGroupIdentifier()); }
  static std::filesystem::path cover(const std::string& name) { return container() / name; }

  platform::AsyncValue<CoverDownloadResult> startDownload(const std::string& url, CoverDownloadTrigger trigger,
                                                         std::optional<std::string> activityId = std::nullopt) {
    return platform::runTask([url, trigger, activityId] { return CoverStore::shared().download(url, trigger, activityId); });
  }

  CoverDownloadResult download(const std::string& url, CoverDownloadTrigger trigger = CoverDownloadTrigger::app,
                               std::optional<std::string> activityId = std::nullopt) {
    auto pending = startDownload(url, trigger, std::move(activityId));
    env_.settle();
    auto result = pending.peek();
    EXPECT_TRUE(result.has_value()) << url;
    return result.value_or(CoverDownloadResult{});
  }

  // The background transfer service's own work is not the app's: wait for
  // its transfers, then let their deliveries run.
  void finishTransfers() {
    const platform::testing::WaitingFor waiting("the background transfers");
    platform::BackgroundTransferService::shared().performPendingTransfers();
    env_.settle();
  }

  static std::vector<platform::Json> reports() { return CoverDownloadReports::shared().loadReports(); }

  static std::vector<std::string> backgroundTasks() {
    return platform::BackgroundTransferService::shared().taskURLs(backgroundSessionIdentifier());
  }

  platform::testing::TestEnvironment env_;
  CoverServer server_;
};

}  // namespace tessaly::testing
