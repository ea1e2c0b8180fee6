#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <set>
#include <system_error>
#include <thread>

#include "ActivityController/BackgroundExecution.h"
#include "ActivityController/PendingCover.h"
#include "ActivityController/StoredCoverNames.h"
#include "CoverFixture.h"
#include "tests/support/TestTlsServer.h"
#include "platform/testing/Instrumentation.h"
#include "platform/net/TrustStore.h"
#include "platform/dispatch/Clock.h"
#include "platform/testing/DescriptorsTaken.h"
#include "platform/testing/ImageBombs.h"
#include "platform/testing/ImageWriters.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"

namespace tessaly::testing {
namespace {

using platform::Json;
using Behaviour = CoverServer::Behaviour;

std::string readFile(const std::filesystem::path& path) { return platform::FileManager::readFile(path).value_or(""); }

// The newest report of a trigger (the background session may have added its own).
Json lastReport(const std::string& trigger) {
  const auto all = CoverDownloadReports::shared().loadReports();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if ((*it)["trigger"] == trigger) return *it;
  }
  return Json::object();
}

TEST_F(CoverTest, serverAnswersEndAsTheReasonsSay) {
  const std::string png = pngBytes(40, 30);
  const std::string jpeg = jpegBytes(64, 48);
  // Over the decoder's limits: refused by the image check as the extension
  // would show the logo for them.
  const std::string bomb = platform::testing::pngBomb(16384, 16384, platform::testing::PngBombOptions{.sixteenBit = true});
  const std::string progressive = platform::testing::jpegFile(platform::testing::photoLike(3000, 2000),
                                                              platform::testing::JpegOptions{.progressive = true});
  struct Case {
    const char* path;
    CoverServer::Route route;
    CoverDownloadOutcome outcome;
    const char* reason;                  // "" for none
    std::optional<std::int64_t> status;  // the report's httpStatus
    const char* message;                 // "" for none; a prefix otherwise
    bool stored;
  };
  const Case cases[] = {
      {"/a/cover.png", {Behaviour::Reply, 200, "image/png", png}, CoverDownloadOutcome::downloaded, "", 200, "", true},
      {"/b/cover.jpg", {Behaviour::Reply, 200, "image/jpeg", jpeg}, CoverDownloadOutcome::downloaded, "", 200, "", true},
      {"/c/missing.png", {Behaviour::Reply, 404, "text/plain", "gone"}, CoverDownloadOutcome::failed, "http_status", 404,
       "Status: 404", false},
      {"/d/page.png", {Behaviour::Reply, 200, "text/html", "<html></html>"}, CoverDownloadOutcome::failed,
       "invalid_image", 200, "Not a decodable image (text/html)", false},
      {"/e/untyped.png", {Behaviour::Reply, 200, "", "plain bytes"}, CoverDownloadOutcome::failed, "invalid_image", 200,
       "Not a decodable image (", false},
      {"/i/bomb.png", {Behaviour::Reply, 200, "image/png", bomb}, CoverDownloadOutcome::failed, "invalid_image", 200,
       "Not a decodable image (image/png)", false},
      {"/j/progressive.jpg", {Behaviour::Reply, 200, "image/jpeg", progressive}, CoverDownloadOutcome::failed,
       "invalid_image", 200, "Not a decodable image (image/jpeg)", false},
      {"/f/moved.png", {Behaviour::Redirect, 302, "", "/a/cover.png"}, CoverDownloadOutcome::downloaded, "", 200, "", true},
      {"/g/elsewhere.png", {Behaviour::Redirect, 302, "", "ftp://127.0.0.1/cover.png"}, CoverDownloadOutcome::failed,
       "invalid_url", std::nullopt, "The URL's scheme", false},
      {"/h/dropped.png", {Behaviour::Drop, 200, "image/png", png}, CoverDownloadOutcome::deferred, "network",
       std::nullopt, "URLErrorDomain -1005: ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    server_.set(c.path, c.route);
    const std::string name = std::filesystem::path(c.path).filename().string();
    const auto result = download(server_.url(c.path), CoverDownloadTrigger::activityStarted, "act-1");
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.fileName, name);
    const Json report = lastReport("activity_started");
    EXPECT_EQ(report["outcome"], std::string(rawValue(c.outcome)));
    EXPECT_EQ(report["trigger"], "activity_started");
    EXPECT_EQ(report["activityId"], "act-1");
    EXPECT_EQ(report["appState"], "inactive");
    EXPECT_TRUE(report.contains("durationMs"));
    EXPECT_EQ(report.value("reason", ""), c.reason);
    if (c.status) {
      EXPECT_EQ(report["httpStatus"], *c.status);
    } else {
      EXPECT_FALSE(report.contains("httpStatus"));
    }
    EXPECT_EQ(report.value("message", "").rfind(c.message, 0), 0u) << report.dump();
    if (*c.message == '\0') {
      EXPECT_FALSE(report.contains("message"));
    }
    EXPECT_EQ(platform::FileManager::fileExists(cover(name)), c.stored);
    if (c.stored) {
      EXPECT_EQ(report["bytes"], static_cast<std::int64_t>(readFile(cover(name)).size()));
      EXPECT_EQ(readFile(cover(name)), c.route.behaviour == Behaviour::Reply ? c.route.body : png);
    }
  }
}

TEST_F(CoverTest, urlTextsWithoutAFileNameFailWithoutTouchingAnything) {
  const char* texts[] = {"", "http://127.0.0.1", "http://127.0.0.1/", "http://127.0.0.1/a/.", "http://127.0.0.1/..",
                         "http://exa mple.com/a.png",
                         // Decoded, the last segment is no plain file name, or no text.
                         "http://127.0.0.1/a/x%2Fshared.png", "http://127.0.0.1/a/%2E%2E", "http://127.0.0.1/%FF.png"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const auto before = reports().size();
    const auto result = download(text);
    EXPECT_EQ(result.outcome, CoverDownloadOutcome::failed);
    EXPECT_FALSE(result.fileName.has_value());
    EXPECT_EQ(result.message, std::string("Cannot create URL from the urlString: ") + text + ".");
    ASSERT_EQ(reports().size(), before + 1);
    EXPECT_EQ(reports().back()["reason"], "invalid_url");
    EXPECT_FALSE(reports().back().contains("fileName"));
  }
  EXPECT_TRUE(std::filesystem::is_empty(container()));
}

// From iOS 17 the platform encodes what no URL may hold instead of refusing
// the text; the cover keeps the decoded name. Before 17 the text is no URL.
TEST_F(CoverTest, aBlankOrALetterBeyondASCIIIsEncodedFromIOS17AndNoURLBefore) {
  struct Case {
    const char* systemVersion;
    const char* path;  // as the server sees it, decoded
    bool downloads;
  };
  const Case cases[] = {
      {"17.4", "/covers/My Book.png", true},
      {"17.0", "/covers/\u00e9t\u00e9 2.png", true},
      {"16.7", "/covers/My Other Book.png", false},
      {"15.7", "/covers/\u00e9t\u00e9 3.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.systemVersion);
    platform::Device::current().setSystemVersion(c.systemVersion);
    server_.set(c.path, {Behaviour::Reply, 200, "image/png", pngBytes(8, 8)});
    const std::string text = server_.url(c.path);
    const std::string name = std::filesystem::path(c.path).filename().string();
    const auto result = download(text);
    EXPECT_EQ(server_.requests(c.path), c.downloads ? 1 : 0);
    EXPECT_EQ(platform::FileManager::isRegularFile(cover(name)), c.downloads);
    if (c.downloads) {
      EXPECT_EQ(result.outcome, CoverDownloadOutcome::downloaded);
      EXPECT_EQ(result.fileName, name);
    } else {
      EXPECT_EQ(result.outcome, CoverDownloadOutcome::failed);
      EXPECT_EQ(result.message, "Cannot create URL from the urlString: " + text + ".");
      EXPECT_EQ(reports().back()["reason"], "invalid_url");
    }
  }
}

TEST_F(CoverTest, theDurationIsTheTimeTheForegroundDownloadTook) {
  server_.set("/t/cover.png", {Behaviour::Hold, 200, "image/png", pngBytes(6, 6)});
  CoverStore::shared().setTimeouts(10.0, 10.0);
  env_.advanceMs(5'000);  // time before the attempt does not count
  auto pending = startDownload(server_.url("/t/cover.png"), CoverDownloadTrigger::foreground);
  env_.runUntil([&] { return server_.requests("/t/cover.png") == 1; });
  // The download is work in flight, which advancing would wait for: move
  // the clock alone.
  platform::Clock::setManualUptime(platform::Clock::uptime() + std::chrono::milliseconds(1'234));
  server_.releaseStalls();
  env_.settle();
  ASSERT_TRUE(pending.peek().has_value());
  EXPECT_EQ(pending.peek()->outcome, CoverDownloadOutcome::downloaded);
  EXPECT_EQ(lastReport("foreground")["durationMs"], 1'234);
}

TEST_F(CoverTest, withoutTheAppGroupContainerNothingIsRequested) {
  std::filesystem::remove_all(container());
  server_.reply("/n/cover.png", pngBytes(4, 4));
  const auto result = download(server_.url("/n/cover.png"), CoverDownloadTrigger::activityStarted, "act-3");
  EXPECT_EQ(result.outcome, CoverDownloadOutcome::failed);
  EXPECT_EQ(result.fileName, "cover.png");
  EXPECT_EQ(result.message, "Can't get access to the app group container");
  ASSERT_EQ(reports().size(), 1u);
  // The attempt stops before it reads the app state or times anything.
  EXPECT_EQ(reports().back(), (Json{{"trigger", "activity_started"},
                                    {"outcome", "failed"},
                                    {"fileName", "cover.png"},
                                    {"activityId", "act-3"},
                                    {"reason", "no_app_group"},
                                    {"message", "Can't get access to the app group container"},
                                    {"replacedInvalidFile", false},
                                    {"occurredAt", platform::Clock::nowMs()}}));
  EXPECT_EQ(server_.requests("/n/cover.png"), 0);
  EXPECT_TRUE(backgroundTasks().empty());
  EXPECT_FALSE(std::filesystem::exists(container()));
}

// A disk that fills during the download: the file system's error, not a network one, and nothing handed over.
TEST_F(CoverTest, aFullDiskDuringTheDownloadIsAFileWriteFailure) {
  server_.reply("/w/large.png", std::string(1 << 20, 'x'));
  CoverDownloadResult result;
  {
    FileSizeLimit fullDisk(kFullDiskBytes);
    result = download(server_.url("/w/large.png"), CoverDownloadTrigger::activityStarted, "act-4");
  }

  EXPECT_EQ(result.outcome, CoverDownloadOutcome::failed);
  EXPECT_EQ(result.message, "The downloaded file could not be written. (" + std::generic_category().message(EFBIG) + ")");
  const Json report = lastReport("activity_started");
  EXPECT_EQ(report["reason"], "file_write");
  EXPECT_EQ(report["message"], result.message);
  EXPECT_FALSE(report.contains("httpStatus"));  // no whole reply arrived
  EXPECT_TRUE(backgroundTasks().empty());
  EXPECT_FALSE(platform::FileManager::fileExists(cover("large.png")));
}

TEST_F(CoverTest, aCoverLargerThanTheSizeCapFailsAndIsNotHandedOver) {
  // Each reply declares its length, sends a little and hangs up: one at the
  // cap starts and breaks off (the background session tries it again), one
  // a byte larger is refused before it starts, and nothing larger is tried.
  struct Case {
    const char* path;
    std::size_t declared;
    CoverDownloadOutcome outcome;
    std::string reason;
    std::string message;  // a prefix
    std::size_t handedOver;
  };
  const Case cases[] = {
      {"/cap/at.png", kMaxCoverDownloadBytes, CoverDownloadOutcome::deferred, "network", "URLErrorDomain -1005: ", 1},
      {"/cap/over.png", kMaxCoverDownloadBytes + 1, CoverDownloadOutcome::failed, "too_large",
       "The cover is larger than 33554432 bytes", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    server_.set(c.path, {Behaviour::Drop, 200, "image/png", "", c.declared});
    const auto result = download(server_.url(c.path));
    finishTransfers();
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.message.value_or("").rfind(c.message, 0), 0u) << result.message.value_or("none");
    const Json report = lastReport("app");
    EXPECT_EQ(report["reason"], c.reason);
    EXPECT_FALSE(report.contains("httpStatus"));
    EXPECT_EQ(server_.requests(c.path), 1 + static_cast<int>(c.handedOver));
  }
}

// The background session's own bound is larger; the cover's goes with the
// handed-over request.
TEST_F(CoverTest, aHandedOverCoverKeepsTheCoverSizeCap) {
  // Held, so that the reply can change before the background session asks.
  platform::BackgroundTransferService::shared().setTransfersPaused(true);
  server_.set("/cap/late.png", {Behaviour::Drop, 200, "image/png", "", 8192});
  EXPECT_EQ(download(server_.url("/cap/late.png")).outcome, CoverDownloadOutcome::deferred);
  // Within the service's own bound, beyond the cover's.
  server_.set("/cap/late.png", {Behaviour::Drop, 200, "image/png", "", kMaxCoverDownloadBytes + 1});
  finishTransfers();
  EXPECT_EQ(server_.requests("/cap/late.png"), 2);
  const Json report = lastReport("background_session");
  EXPECT_EQ(report["outcome"], "failed");
  EXPECT_EQ(report["reason"], "too_large");
  EXPECT_EQ(report["message"], "The cover is larger than 33554432 bytes");
  EXPECT_FALSE(platform::FileManager::fileExists(cover("late.png")));
}

TEST_F(CoverTest, aStallTimesOutAndGoesToTheBackgroundSession) {
  server_.set("/slow/cover.png", {Behaviour::Stall, 200, "image/png", ""});
  const auto result = download(server_.url("/slow/cover.png"), CoverDownloadTrigger::launch);
  EXPECT_EQ(result.outcome, CoverDownloadOutcome::deferred);
  EXPECT_EQ(result.message, "URLErrorDomain -1001: The request timed out.");
  EXPECT_EQ(lastReport("launch")["reason"], "network");
  finishTransfers();
  // The background session took it over and tried once more.
  EXPECT_EQ(server_.requests("/slow/cover.png"), 2);
  EXPECT_FALSE(platform::FileManager::fileExists(cover("cover.png")));
}

TEST_F(CoverTest, concurrentCallersOfOneFileNameShareOneDownload) {
  server_.reply("/shared/cover.png", pngBytes(20, 20));
  std::vector<platform::AsyncValue<CoverDownloadResult>> calls;
  for (int i = 0; i < 100; ++i) {
    // Different URLs with one last path component share too.
    calls.push_back(startDownload(server_.url(i % 2 ? "/shared/cover.png" : "/shared/cover.png?v=1"),
                                  CoverDownloadTrigger::foreground));
  }
  env_.settle();
  for (auto& call : calls) {
    ASSERT_TRUE(call.peek().has_value());
    EXPECT_EQ(*call.peek(), calls.front().peek().value());
  }
  EXPECT_EQ(calls.front().peek()->outcome, CoverDownloadOutcome::downloaded);
  EXPECT_EQ(server_.requests("/shared/cover.png"), 1);
  EXPECT_EQ(reports().size(), 1u);
}

TEST_F(CoverTest, scansReuseAFailureForSixtySeconds) {
  server_.reply("/w/cover.png", "nope", "text/plain", 404);
  const auto first = download(server_.url("/w/cover.png"), CoverDownloadTrigger::launch);
  EXPECT_EQ(first.outcome, CoverDownloadOutcome::failed);

  env_.advanceMs(59'999);
  for (auto trigger : {CoverDownloadTrigger::launch, CoverDownloadTrigger::foreground}) {
    EXPECT_EQ(download(server_.url("/w/cover.png"), trigger), first);
  }
  EXPECT_EQ(server_.requests("/w/cover.png"), 1);
  EXPECT_EQ(reports().size(), 1u);

  // Other triggers never reuse a failure.
  download(server_.url("/w/cover.png"), CoverDownloadTrigger::app);
  download(server_.url("/w/cover.png"), CoverDownloadTrigger::activityStarted);
  EXPECT_EQ(server_.requests("/w/cover.png"), 3);

  env_.advanceMs(60'000);
  download(server_.url("/w/cover.png"), CoverDownloadTrigger::launch);
  EXPECT_EQ(server_.requests("/w/cover.png"), 4);
  EXPECT_EQ(reports().size(), 4u);
}

TEST_F(CoverTest, aDecodableFileIsCachedAndReportedOnlyForScans) {
  platform::FileManager::writeAtomically(cover("kept.png"), pngBytes(8, 8));
  struct Case {
    CoverDownloadTrigger trigger;
    bool reported;
  };
  const Case cases[] = {{CoverDownloadTrigger::app, false},
                        {CoverDownloadTrigger::backgroundSession, false},
                        {CoverDownloadTrigger::activityStarted, true},
                        {CoverDownloadTrigger::launch, true},
                        {CoverDownloadTrigger::foreground, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.trigger)));
    const auto before = reports().size();
    const auto result = download(server_.url("/x/kept.png"), c.trigger);
    EXPECT_EQ(result.outcome, CoverDownloadOutcome::cached);
    EXPECT_EQ(result.fileName, "kept.png");
    EXPECT_EQ(reports().size(), before + (c.reported ? 1 : 0));
  }
  EXPECT_EQ(server_.requests("/x/kept.png"), 0);
}

TEST_F(CoverTest, anUndecodableFileThePipelineWroteIsReplaced) {
  platform::FileManager::writeAtomically(cover("broken.png"), "not an image");
  StoredCoverNames::shared().insert("broken.png");
  const std::string png = pngBytes(10, 10);
  server_.reply("/r/broken.png", png);
  const auto result = download(server_.url("/r/broken.png"), CoverDownloadTrigger::foreground);
  EXPECT_EQ(result.outcome, CoverDownloadOutcome::downloaded);
  EXPECT_EQ(reports().back()["replacedInvalidFile"], true);
  EXPECT_EQ(readFile(cover("broken.png")), png);
}

TEST_F(CoverTest, downloadFilesThatAKilledProcessLeftAreRemovedBeforeTheFirstDownload) {
  const auto tmp = platform::Sandbox::temporaryDirectory();
  for (const char* name : {"Download-k3Yx9Q.tmp", "Download-000000.tmp"}) {
    platform::FileManager::writeAtomically(tmp / name, "half a cover");
  }
  platform::FileManager::writeAtomically(tmp / "Download-.tmp", "not one of ours");
  platform::FileManager::writeAtomically(tmp / "notes.txt", "keep");
  std::filesystem::create_directories(tmp / "Download-folder.tmp" / "inside");
  server_.reply("/t/cover.png", pngBytes(10, 10));
  EXPECT_EQ(download(server_.url("/t/cover.png")).outcome, CoverDownloadOutcome::downloaded);

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tmp)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Download-.tmp", "Download-folder.tmp", "notes.txt"}));
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "Download-folder.tmp" / "inside"));
}

TEST_F(CoverTest, whatThePipelineDidNotWriteIsLeftAlone) {
  const std::string png = pngBytes(10, 10);
  std::filesystem::create_directories(cover("folder.png") / "inside");
  platform::FileManager::writeAtomically(cover("foreign.png"), "someone else's notes");
  platform::FileManager::writeAtomically(container() / "target.png", png);
  std::filesystem::create_symlink(container() / "target.png", cover("link.png"));
  ASSERT_EQ(::mkfifo(cover("pipe.png").c_str(), 0600), 0);

  for (const char* name : {"folder.png", "foreign.png", "link.png", "pipe.png"}) {
    SCOPED_TRACE(name);
    server_.reply(std::string("/y/") + name, png);
    const auto result = download(server_.url(std::string("/y/") + name), CoverDownloadTrigger::activityStarted);
    EXPECT_EQ(result.outcome, CoverDownloadOutcome::failed);
    EXPECT_EQ(reports().back()["reason"], "file_write");
    EXPECT_EQ(reports().back()["httpStatus"], 200);
    EXPECT_EQ(reports().back()["replacedInvalidFile"], false);
  }
  EXPECT_TRUE(std::filesystem::is_directory(cover("folder.png") / "inside"));
  EXPECT_EQ(readFile(cover("foreign.png")), "someone else's notes");
  EXPECT_TRUE(std::filesystem::is_symlink(cover("link.png")));
  EXPECT_EQ(readFile(container() / "target.png"), png);
  // Nothing half-written was left beside them.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(container())) ++entries;
  EXPECT_EQ(entries, 5u);
}

TEST_F(CoverTest, backgroundTimeRunningOutDefersToExactlyOneBackgroundDownload) {
  server_.set("/z/cover.png", {Behaviour::Stall, 200, "image/png", ""});
  CoverStore::shared().setTimeouts(10.0, 10.0);
  auto pending = startDownload(server_.url("/z/cover.png"), CoverDownloadTrigger::foreground);
  env_.runUntil([&] { return server_.requests("/z/cover.png") == 1 && !platform::Application::shared().backgroundTasks().empty(); });
  const auto tasks = platform::Application::shared().backgroundTasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks.front().name, "LiveActivityCover");

  platform::Application::shared().expireBackgroundTasks();
  env_.settle();
  ASSERT_TRUE(pending.peek().has_value());
  EXPECT_EQ(pending.peek()->outcome, CoverDownloadOutcome::deferred);
  EXPECT_EQ(pending.peek()->message, "URLErrorDomain -999: The request was cancelled.");
  EXPECT_EQ(lastReport("foreground")["reason"], "background_time_expired");
  EXPECT_TRUE(platform::Application::shared().backgroundTasks().empty());
  finishTransfers();
  // The foreground request and one background download.
  EXPECT_EQ(server_.requests("/z/cover.png"), 2);
}

TEST_F(CoverTest, aBackgroundRetryThatEndsBeforeTheCancelledDownloadNoticesIsNotQueuedAgain) {
  server_.set("/z/quick.png", {Behaviour::StallOnce, 200, "image/png", pngBytes(3, 3)});
  CoverStore::shared().setTimeouts(10.0, 10.0);
  auto pending = startDownload(server_.url("/z/quick.png"), CoverDownloadTrigger::foreground);
  env_.runUntil([&] { return server_.requests("/z/quick.png") == 1 && !platform::Application::shared().backgroundTasks().empty(); });

  // Only the expiration handler runs; the attempt's end then waits for the
  // main thread while the retry is downloaded, delivered and leaves the queue.
  platform::Application::shared().expireBackgroundTasks();
  auto& session = CoverBackgroundSession::shared();
  while (!session.isQueued("quick.png") && platform::MainQueue::shared().runOne()) {
  }
  ASSERT_TRUE(session.isQueued("quick.png"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (session.isQueued("quick.png") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(session.isQueued("quick.png"));

  env_.settle();
  ASSERT_TRUE(pending.peek().has_value());
  EXPECT_EQ(pending.peek()->outcome, CoverDownloadOutcome::deferred);
  EXPECT_EQ(lastReport("foreground")["reason"], "background_time_expired");
  finishTransfers();
  EXPECT_EQ(server_.requests("/z/quick.png"), 2);
  int background = 0;
  for (const auto& r : reports()) background += r["trigger"] == "background_session" ? 1 : 0;
  EXPECT_EQ(background, 1);
}

// Covers deferred with URLs so long that the background session's task file
// cannot hold them all: each one is either a task that the next launch finds
// or a failure reported now, never a task that only this process knows.
TEST_F(CoverTest, aDeferredCoverTheBackgroundSessionCannotStoreFailsAsAFileWrite) {
  if (platform::testing::kThreadSanitizer) GTEST_SKIP() << "megabytes of JSON take minutes under ThreadSanitizer";
  platform::BackgroundTransferService::shared().setTransfersPaused(true);
  const std::string query(900 * 1000, 'q');
  constexpr int kCovers = 12;  // 10.8 MB of URLs, more than the task file may hold
  std::set<std::string> deferred;
  std::set<std::string> refused;
  for (int i = 0; i < kCovers; ++i) {
    const std::string name = "long-" + std::to_string(i) + ".png";
    // Nothing listens on port 1: the foreground download fails at once and is handed over.
    const auto result = download("http://127.0.0.1:1/" + name + "?" + query, CoverDownloadTrigger::app);
    SCOPED_TRACE(name);
    const Json report = lastReport("app");
    EXPECT_EQ(report["fileName"], name);
    if (result.outcome == CoverDownloadOutcome::deferred) {
      deferred.insert(name);
      EXPECT_EQ(report["reason"], "network");
    } else {
      refused.insert(name);
      EXPECT_EQ(result.outcome, CoverDownloadOutcome::failed);
      EXPECT_EQ(report["outcome"], "failed");
      EXPECT_EQ(report["reason"], "file_write");
      EXPECT_NE(report.value("message", "").find("could not be stored"), std::string::npos) << report.dump();
      EXPECT_FALSE(CoverBackgroundSession::shared().isQueued(name));
    }
  }
  EXPECT_GE(deferred.size(), 7u);
  EXPECT_GE(refused.size(), 1u);
  // What the next launch finds: the deferred covers, every one of them.
  const auto text = readFile(platform::Sandbox::backgroundTransfers() / backgroundSessionIdentifier() / "tasks.json");
  const auto stored = platform::parseJson(text);
  ASSERT_TRUE(stored.has_value());
  std::set<std::string> onDisk;
  for (const auto& task : (*stored)["tasks"]) {
    if (auto pending = PendingCover::decode(task.value("description", ""))) onDisk.insert(pending->fileName);
  }
  EXPECT_EQ(onDisk, deferred);
  EXPECT_EQ(backgroundTasks().size(), deferred.size());
}

TEST_F(CoverTest, httpsCoversNeedATrustedAuthorityAndVerificationStaysOn) {
  TestTlsServer tls(env_.sandbox());
  tls.setBehaviour(TestTlsServer::Behaviour::Reply, 200);
  const std::string url = "https://" + tls.host() + "/covers/secure.png";
  CoverStore::shared().setTimeouts(10.0, 10.0);  // a handshake is slow under the sanitizers

  // Without the test authority the certificate is refused: a transport error.
  const auto refused = download(url, CoverDownloadTrigger::app);
  EXPECT_EQ(refused.outcome, CoverDownloadOutcome::deferred);
  EXPECT_EQ(refused.message.value_or("").rfind("URLErrorDomain -1202: ", 0), 0u) << refused.message.value_or("");

  // Installed on the device, it is trusted; the reply is then judged.
  platform::TrustStore::setInstalledAuthoritiesFile(tls.certificateFile().string());
  const auto judged = download(url, CoverDownloadTrigger::app);
  EXPECT_EQ(judged.outcome, CoverDownloadOutcome::failed);
  EXPECT_EQ(judged.message, "Not a decodable image (application/json)");
  platform::TrustStore::setInstalledAuthoritiesFile(std::nullopt);
}

// Defaults that could not be read (out of descriptors) are no empty list of
// stored names for the rest of the process: the names count again as soon
// as the file reads.
TEST(StoredCoverNamesTest, aListThatCouldNotBeReadIsReadAgainAtTheNextUse) {
  if (!platform::testing::kDescriptorsMayRunOut) GTEST_SKIP() << "the undefined behaviour sanitizer needs free descriptors";
  platform::testing::TestEnvironment env;
  ASSERT_TRUE(platform::FileManager::writeAtomically(
      platform::Sandbox::userDefaultsFile(), Json{{kStoredCoverNamesKey, {"kept.png"}}}.dump()));
  const int status = platform::testing::inChild([] {
    platform::testing::DescriptorsTaken taken;
    if (StoredCoverNames::shared().contains("kept.png")) return 1;
    StoredCoverNames::shared().erase("kept.png");
    taken.giveBack();
    if (!StoredCoverNames::shared().contains("kept.png")) return 2;
    return StoredCoverNames::shared().contains("other.png") ? 3 : 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(platform::FileManager::readFile(platform::Sandbox::userDefaultsFile()),
            Json({{kStoredCoverNamesKey, {"kept.png"}}}).dump());
}

TEST(CoverStoreNames, fileNameIsThePlainLastPathComponent) {
  struct Case {
    const char* url;
    std::optional<std::string> name;
  };
  const Case cases[] = {{"https://cdn.example.com/covers/b.jpg", "b.jpg"},
                        {"https://cdn.example.com/covers/b.jpg?size=2#top", "b.jpg"},
                        {"https://cdn.example.com/covers/", "covers"},
                        {"https://cdn.example.com", std::nullopt},
                        {"https://cdn.example.com/.", std::nullopt},
                        {"https://cdn.example.com/a/..", std::nullopt},
                        {"https://cdn.example.com/tide%20keeper.png", "tide keeper.png"},
                        {"https://cdn.example.com/%C3%A9t%C3%A9.png", "\u00e9t\u00e9.png"},
                        {"https://cdn.example.com/a/x%2Fshared.png", std::nullopt},
                        {"https://cdn.example.com/a/%2F", std::nullopt},
                        {"https://cdn.example.com/a/%2E", std::nullopt},
                        {"https://cdn.example.com/a%00.png", std::nullopt},
                        {"https://cdn.example.com/%FF.png", std::nullopt},
                        {"https://cdn.example.com/%C0%AF.png", std::nullopt},     // an overlong "/"
                        {"https://cdn.example.com/%ED%A0%80.png", std::nullopt}};  // a surrogate
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(CoverStore::coverFileName(*platform::URL::parse(c.url)), c.name);
  }
}

TEST(CoverStoreErrors, badAndUnsupportedURLsAreInvalidEverythingElseIsNetwork) {
  struct Case {
    std::int64_t code;
    CoverAttempt::Kind kind;
    const char* reason;
  };
  const Case cases[] = {{-1000, CoverAttempt::Kind::finished, "invalid_url"},
                        {-1002, CoverAttempt::Kind::finished, "invalid_url"},
                        {-1001, CoverAttempt::Kind::interrupted, "network"},
                        {-1004, CoverAttempt::Kind::interrupted, "network"},
                        {-1005, CoverAttempt::Kind::interrupted, "network"},
                        {-999, CoverAttempt::Kind::interrupted, "network"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto attempt = CoverStore::mapDownloadError({"URLErrorDomain", c.code, "It failed."});
    EXPECT_EQ(attempt.kind, c.kind);
    EXPECT_EQ(attempt.kind == CoverAttempt::Kind::finished ? attempt.save.reason : attempt.reason, c.reason);
  }
  EXPECT_EQ(CoverStore::networkMessage({"NSPOSIXErrorDomain", 54, "Connection reset."}),
            "NSPOSIXErrorDomain 54: Connection reset.");
  // The same code in another domain is not a URL error.
  EXPECT_EQ(CoverStore::mapDownloadError({"Other", -1000, "x"}).kind, CoverAttempt::Kind::interrupted);
}

}  // namespace
}  // namespace tessaly::testing
