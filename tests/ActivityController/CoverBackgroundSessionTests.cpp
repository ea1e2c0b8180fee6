/*
 * Tests the cover background download session across app launches. A helper program, spawned as an
 * "earlier launch", queues downloads in the background transfer service's state inside the same
 * sandbox; this process then lets the service perform them and hands their events to the app
 * delegate subscriber. Each delivered task gives one report with trigger background_session, and
 * each downloaded cover is written into the app-group container with its name recorded in the user
 * defaults. The tests check the reports' fields, where files land, and when the system's
 * completion handler runs: always on the main queue and once, at once when nothing was saved,
 * otherwise after a refresh timer.
 */
#include <spawn.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <sys/wait.h>

#include "ActivityController/ActivityControllerAppDelegateSubscriber.h"
#include "ActivityController/PendingCover.h"
#include "ActivityController/StoredCoverNames.h"
#include "platform/foundation/UserDefaults.h"
#include "CoverFixture.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/Application.h"

// Declared so the spawned helper inherits this process's environment.
extern char** environ;

namespace tessaly::testing {
namespace {

using platform::Json;
using Behaviour = CoverServer::Behaviour;

class CoverSessionTest : public CoverTest {
protected:
  // Runs an earlier launch of the app over this sandbox, at the clock's now.
  void earlierLaunch(std::vector<std::string> args) {
    // Prepends the helper's path, the sandbox path and the test clock's milliseconds, so the
    // helper works on this sandbox and stamps enqueue times on the same clock; argv[0] is also the
    // path posix_spawn runs.
    args.insert(args.begin(), {COVER_SESSION_HELPER, env_.sandbox().string(), std::to_string(platform::Clock::nowMs())});
    std::vector<char*> argv;
    // argv points into the strings of args, which stay alive until the spawn and the wait are
    // done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    // Waits for the helper and requires a clean exit, so its queued state is complete before the
    // test goes on; a failed ASSERT ends only this helper call, not the test.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  // The system's completion handler, handed over as the application delegate would.
  void handEventsToSubscriber(const std::string& identifier = backgroundSessionIdentifier()) {
    // The handler can run after this call returns (the main queue runs it at settle), so it
    // captures only the fixture and its counter.
    ActivityControllerAppDelegateSubscriber subscriber;
    subscriber.handleEventsForBackgroundURLSession(platform::Application::shared(), identifier, [this] {
      EXPECT_TRUE(platform::MainThread::isCurrent());
      ++completionCalls_;
    });
  }

  // The service performs what the earlier launches left, then delivers it.
  std::vector<Json> deliverEarlierTasks() {
    // Runs the transfers that earlier launches left, hands the events over, lets queued work
    // settle, then returns the background reports.
    platform::BackgroundTransferService::shared().performPendingTransfers();
    handEventsToSubscriber();
    env_.settle();
    return backgroundReports();
  }

  // Keeps only the reports whose trigger is background_session, in stored order.
  static std::vector<Json> backgroundReports() {
    std::vector<Json> found;
    for (auto& r : reports()) {
      if (r["trigger"] == "background_session") found.push_back(r);
    }
    return found;
  }

  int completionCalls_ = 0;
};

// The duration is measured from the helper's enqueue stamp to the delivery on the same clock, so
// the 4321 ms advance below appears as durationMs. The helper got no activity id, so the report
// has none.
TEST_F(CoverSessionTest, aDownloadLeftByAnEarlierRunIsStoredReportedAndRefreshed) {
  const std::string png = pngBytes(30, 20);
  server_.reply("/bg/cover.png", png);
  earlierLaunch({"enqueue", server_.url("/bg/cover.png"), "cover.png", "launch"});
  env_.advanceMs(4'321);
  platform::BackgroundTransferService::shared().performPendingTransfers();
  // After performing, the service holds events for the cover session's identifier until a handler
  // takes them.
  EXPECT_EQ(platform::BackgroundTransferService::shared().identifiersWithWaitingEvents(),
            std::vector<std::string>{backgroundSessionIdentifier()});

  // The handler arrives first, then the session delivers.
  handEventsToSubscriber();
  env_.settle();
  const auto found = backgroundReports();
  ASSERT_EQ(found.size(), 1u);
  const Json& report = found.front();
  EXPECT_EQ(report["outcome"], "downloaded");
  EXPECT_EQ(report["fileName"], "cover.png");
  EXPECT_EQ(report["deferredFrom"], "launch");
  EXPECT_EQ(report["httpStatus"], 200);
  EXPECT_EQ(report["bytes"], static_cast<std::int64_t>(png.size()));
  EXPECT_EQ(report["durationMs"], 4'321);
  EXPECT_FALSE(report.contains("activityId"));
  EXPECT_FALSE(report.contains("appState"));
  EXPECT_EQ(platform::FileManager::readFile(cover("cover.png")), png);
  EXPECT_TRUE(backgroundTasks().empty());

  // No module finishes the refresh: the timer does, after 20 seconds.
  EXPECT_EQ(completionCalls_, 0);
  // One millisecond short of the 20-second timer, the handler is still waiting; the next
  // millisecond fires it.
  env_.advanceMs(19'999);
  EXPECT_EQ(completionCalls_, 0);
  env_.advanceMs(1);
  EXPECT_EQ(completionCalls_, 1);
}

// The reply is HTML, so the image check fails with invalid_image. The fifth helper argument
// becomes the activityId. Because nothing was saved, a handler that arrives after the events needs
// no refresh and is called once.
TEST_F(CoverSessionTest, aHandlerThatArrivesAfterTheEventsIsCalledOnceNoRefreshIsPending) {
  server_.reply("/bg/a.png", "<html>", "text/html");
  earlierLaunch({"enqueue", server_.url("/bg/a.png"), "a.png", "foreground", "act-2"});
  platform::BackgroundTransferService::shared().performPendingTransfers();

  // The session is made first (as the module's create hook does at launch).
  CoverBackgroundSession::shared();
  env_.settle();
  const auto found = backgroundReports();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front()["reason"], "invalid_image");
  EXPECT_EQ(found.front()["activityId"], "act-2");
  EXPECT_EQ(found.front()["deferredFrom"], "foreground");

  handEventsToSubscriber();
  EXPECT_EQ(completionCalls_, 0);  // on the main queue, never inline
  env_.settle();
  EXPECT_EQ(completionCalls_, 1);
}

TEST_F(CoverSessionTest, failuresGiveOneReportEach) {
  struct Case {
    const char* path;
    CoverServer::Route route;
    const char* reason;
  };
  const Case cases[] = {
      {"/bg/404.png", {Behaviour::Reply, 404, "text/plain", "gone"}, "http_status"},
      {"/bg/drop.png", {Behaviour::Drop, 200, "image/png", ""}, "network"},
  };
  // Routes are set before any launch so that each queued task meets its own behaviour.
  for (const auto& c : cases) server_.set(c.path, c.route);
  for (const auto& c : cases) {
    earlierLaunch({"enqueue", server_.url(c.path), std::filesystem::path(c.path).filename().string(), "app"});
  }
  // A 404 reply is reported as http_status and a dropped connection as network, each as one failed
  // report per file.
  const auto found = deliverEarlierTasks();
  ASSERT_EQ(found.size(), 2u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto name = std::filesystem::path(c.path).filename().string();
    int count = 0;
    for (const auto& r : found) {
      if (r["fileName"] != name) continue;
      ++count;
      EXPECT_EQ(r["reason"], c.reason);
      EXPECT_EQ(r["outcome"], "failed");
    }
    EXPECT_EQ(count, 1);
  }
  // Nothing was saved, so nothing holds the handler back.
  EXPECT_EQ(completionCalls_, 1);
}

TEST_F(CoverSessionTest, aFullDiskIsReportedAsAFileWriteFailure) {
  server_.reply("/bg/large.png", std::string(1 << 20, 'x'));
  earlierLaunch({"enqueue", server_.url("/bg/large.png"), "large.png", "app"});
  std::vector<Json> found;
  {
    // Caps file writes at kFullDiskBytes only inside this scope, so the 1 MiB body cannot be
    // written during delivery.
    FileSizeLimit fullDisk(kFullDiskBytes);
    found = deliverEarlierTasks();
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["outcome"], "failed");
  EXPECT_EQ(found[0]["reason"], "file_write");
  // rfind at position 0 checks that the message starts with this prefix, whatever cause follows
  // it.
  EXPECT_EQ(found[0]["message"].get<std::string>().rfind("The downloaded file could not be written. (", 0), 0u)
      << found[0].dump();
  // A failed write leaves no cover file behind.
  EXPECT_FALSE(platform::FileManager::fileExists(cover("large.png")));
}

TEST_F(CoverSessionTest, anUnreadableDescriptionFallsBackToTheTasksURL) {
  const std::string png = pngBytes(4, 4);
  server_.reply("/bg/raw.png", png);
  server_.reply("/bg/evil.png", png);
  // The "raw" mode passes the description text unchanged; here fileName has the wrong JSON kind,
  // so the description is refused.
  earlierLaunch({"raw", server_.url("/bg/raw.png"), "{\"fileName\": 7}"});
  // A name from a description is used only when it is a plain file name.
  earlierLaunch({"raw", server_.url("/bg/evil.png"),
                 PendingCover{"../escape.png", "launch", "act", 1.0}.encode()});
  // Both tasks fall back to the last component of their URL. With the descriptions unread, the
  // reports lack deferredFrom, durationMs and activityId, and nothing is written outside the
  // container.
  const auto found = deliverEarlierTasks();
  ASSERT_EQ(found.size(), 2u);
  for (const auto& r : found) {
    EXPECT_EQ(r["outcome"], "downloaded");
    EXPECT_FALSE(r.contains("deferredFrom"));
    EXPECT_FALSE(r.contains("durationMs"));
    EXPECT_FALSE(r.contains("activityId"));
  }
  EXPECT_TRUE(platform::FileManager::fileExists(cover("raw.png")));
  EXPECT_TRUE(platform::FileManager::fileExists(cover("evil.png")));
  EXPECT_FALSE(platform::FileManager::fileExists(container().parent_path() / "escape.png"));
}

TEST_F(CoverSessionTest, anEnqueuedAtFarFromNowGivesNoDuration) {
  const std::string png = pngBytes(4, 4);
  // Enqueue stamps of plus or minus 1e300 give no durationMs, while deferredFrom is still read
  // from the same description.
  for (const double enqueuedAt : {-1e300, 1e300}) {
    const std::string name = enqueuedAt < 0 ? "past.png" : "future.png";
    server_.reply("/bg/" + name, png);
    earlierLaunch({"raw", server_.url("/bg/" + name), PendingCover{name, "launch", std::nullopt, enqueuedAt}.encode()});
  }
  const auto found = deliverEarlierTasks();
  ASSERT_EQ(found.size(), 2u);
  for (const auto& r : found) {
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r["outcome"], "downloaded");
    EXPECT_EQ(r["deferredFrom"], "launch");
    EXPECT_FALSE(r.contains("durationMs"));
  }
}

TEST_F(CoverSessionTest, aRestoredRunningTaskKeepsASecondHandOverFromQueuingAnother) {
  // Short timeouts let the stalled request fail instead of hanging the test.
  platform::BackgroundTransferService::shared().setTimeouts(8.0, 8.0);
  server_.set("/bg/slow.png", {Behaviour::Stall, 200, "image/png", ""});
  earlierLaunch({"enqueue", server_.url("/bg/slow.png"), "slow.png", "launch"});

  auto& session = CoverBackgroundSession::shared();
  // Waits until the session has restored the helper's still-running task under slow.png.
  env_.runUntil([&] { return session.isQueued("slow.png"); });
  // A second hand-over for the same name adds no task while the restored one runs; the count below
  // shows it stays one.
  EXPECT_FALSE(CoverBackgroundSession::enqueueBackgroundDownload(*platform::URL::parse(server_.url("/bg/slow.png")), "slow.png",
                                                    CoverDownloadTrigger::foreground, std::nullopt));
  EXPECT_EQ(backgroundTasks().size(), 1u);

  server_.releaseStalls();
  finishTransfers();
  EXPECT_FALSE(session.isQueued("slow.png"));
  ASSERT_EQ(backgroundReports().size(), 1u);
  // The stalled task fails as a network failure and leaves the queue.
  EXPECT_EQ(backgroundReports().front()["reason"], "network");

  // Once that task completed, a new hand-over queues a new one.
  server_.reply("/bg/slow.png", pngBytes(2, 2));
  // With the earlier task finished, the same hand-over queues a new download, and it succeeds.
  EXPECT_FALSE(CoverBackgroundSession::enqueueBackgroundDownload(*platform::URL::parse(server_.url("/bg/slow.png")), "slow.png",
                                                    CoverDownloadTrigger::foreground, std::nullopt));
  finishTransfers();
  EXPECT_EQ(backgroundReports().back()["outcome"], "downloaded");
}

TEST_F(CoverSessionTest, eventsOfAnotherSessionCompleteAtOnce) {
  // An identifier that is not the cover session's completes synchronously, without waiting for
  // settle.
  handEventsToSubscriber("com.other.session");
  EXPECT_EQ(completionCalls_, 1);
}

TEST_F(CoverSessionTest, withoutAFileNameOrAContainerNothingIsStoredOrRefreshed) {
  const std::string png = pngBytes(4, 4);
  server_.reply("/", png);
  server_.reply("/bg/lost.png", png);
  // occurredAt is the clock's now at this point, so the exact comparisons below hold only while no
  // step advances the test clock.
  const Json noAppGroup = {{"trigger", "background_session"},
                           {"outcome", "failed"},
                           {"reason", "no_app_group"},
                           {"message", "Can't get access to the app group container"},
                           {"replacedInvalidFile", false},
                           {"occurredAt", platform::Clock::nowMs()}};
  // No description to read and no file name in the URL.
  earlierLaunch({"raw", server_.url(""), "no description"});
  // A task with no readable description and no file name in its URL gives this no_app_group report
  // and stores nothing.
  EXPECT_EQ(deliverEarlierTasks(), std::vector<Json>{noAppGroup});
  EXPECT_TRUE(std::filesystem::is_empty(container()));

  // A hand-over of this run, delivered once the container is gone.
  EXPECT_FALSE(CoverBackgroundSession::enqueueBackgroundDownload(*platform::URL::parse(server_.url("/bg/lost.png")), "lost.png",
                                                    CoverDownloadTrigger::launch, "act-4"));
  // The container is removed before the queued transfer finishes, so its delivery has nowhere to
  // write.
  std::filesystem::remove_all(container());
  finishTransfers();
  Json named = noAppGroup;
  // This report also carries the hand-over's name, activity id and trigger; durationMs is 0
  // because the clock never moved.
  named.update({{"fileName", "lost.png"}, {"activityId", "act-4"}, {"deferredFrom", "launch"}, {"durationMs", 0}});
  EXPECT_EQ(backgroundReports(), (std::vector<Json>{noAppGroup, named}));
  EXPECT_FALSE(std::filesystem::exists(container()));
  // Nothing was saved, so nothing held the handler back.
  EXPECT_EQ(completionCalls_, 1);
}

// Counts the renames onto one file of a folder: every atomic write of it ends in one.
class FileWrites {
public:
  // Creates the folder so the watch can be added before the file exists; the descriptor is
  // non-blocking so that count can drain it.
  explicit FileWrites(const std::filesystem::path& file)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(file.filename().string()) {
    std::filesystem::create_directories(file.parent_path());
    EXPECT_GE(::inotify_add_watch(fd_, file.parent_path().c_str(), IN_MOVED_TO), 0);
  }
  ~FileWrites() { ::close(fd_); }
  // Reads every pending event until read reports none left, adding matches to writes_; repeated
  // calls therefore return a running total.
  int count() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        // Only events that name a file carry a length; the name is NUL-padded, so the string stops
        // at its end.
        if (event->len > 0 && std::string(event->name) == name_) ++writes_;
        p += sizeof(inotify_event) + event->len;
      }
    }
    return writes_;
  }

private:
  const int fd_;
  const std::string name_;
  int writes_ = 0;
};

// Finished downloads that wait for the app, as the service leaves them.
void plantFinishedCovers(std::uint64_t count, const std::string& png) {
  // Leaves, in the service's folder for the cover session, the downloaded bytes of each task and a
  // tasks.json listing ids 1 to count as finished 200 image/png responses, each described with
  // batch-N.png; nextId follows the last id.
  const auto folder = platform::Sandbox::backgroundTransfers() / backgroundSessionIdentifier();
  Json tasks = Json::array();
  for (std::uint64_t id = 1; id <= count; ++id) {
    const std::string name = "batch-" + std::to_string(id) + ".png";
    const std::string file = "task-" + std::to_string(id) + ".download";
    // A failed ASSERT returns only from this helper, and the caller continues.
    ASSERT_TRUE(platform::FileManager::writeAtomically(folder / file, png));
    tasks.push_back({{"id", id},
                     {"url", "http://127.0.0.1:1/" + name},
                     {"description", PendingCover{name, "launch", std::nullopt, 1767225600.0}.encode()},
                     {"state", "finished"},
                     {"response", {{"url", "http://127.0.0.1:1/" + name}, {"mimeType", "image/png"}, {"status", 200}}},
                     {"file", file}});
  }
  ASSERT_TRUE(platform::FileManager::writeAtomically(folder / "tasks.json",
                                                     platform::writeJson(Json{{"tasks", tasks}, {"nextId", count + 1}})));
}

// Delivering a batch stores its covers' names and reports in a few writes of
// the user defaults, not two per cover, and leaves no task to deliver again.
TEST_F(CoverSessionTest, aDeliveredBatchReachesTheUserDefaultsInAFewWrites) {
  constexpr std::uint64_t kCovers = 300;
  plantFinishedCovers(kCovers, pngBytes(4, 4));
  // The watch starts before the session is made, so no rename of the defaults file is missed.
  FileWrites writes(platform::Sandbox::userDefaultsFile());
  CoverBackgroundSession::shared();
  env_.settle();

  const auto found = backgroundReports();
  // Reports are capped at kMaxCoverDownloadReports, keeping the newest, so the last is batch-300.
  ASSERT_EQ(found.size(), kMaxCoverDownloadReports);  // the newest of them
  EXPECT_EQ(found.back()["fileName"], "batch-" + std::to_string(kCovers) + ".png");
  for (const auto& r : found) EXPECT_EQ(r["outcome"], "downloaded");
  const auto names = platform::UserDefaults::standard().object(kStoredCoverNamesKey);
  ASSERT_TRUE(names.has_value());
  // All 300 names are stored in task-id order, even though only the newest reports are kept.
  ASSERT_EQ(names->size(), kCovers);
  for (std::uint64_t id = 1; id <= kCovers; ++id) {
    EXPECT_EQ((*names)[id - 1], "batch-" + std::to_string(id) + ".png");
    EXPECT_TRUE(platform::FileManager::isRegularFile(cover("batch-" + std::to_string(id) + ".png")));
  }
  // One write per part of the delivery, each part of 64 covers at least.
  EXPECT_LE(writes.count(), static_cast<int>((kCovers + 63) / 64));
  EXPECT_GE(writes.count(), 1);
  EXPECT_TRUE(backgroundTasks().empty());
}

// A description decodes only when fileName is a non-empty plain name (no slash, no "..", no NUL)
// and enqueuedAt is a number within the double range. activityId may be absent, null or a string,
// and extra keys are ignored; trailing text, non-objects and the 100000-deep nesting are refused.
TEST(PendingCoverTest, descriptionsReadOnlyWithTheRightKeysAndAPlainName) {
  struct Case {
    const char* text;
    bool reads;
  };
  const Case cases[] = {
      {R"({"fileName":"a.png","deferredFrom":"launch","enqueuedAt":12.5})", true},
      {R"({"fileName":"a.png","deferredFrom":"x","enqueuedAt":1,"activityId":null,"other":[1]})", true},
      {R"({"fileName":"a.png","deferredFrom":"launch","enqueuedAt":"12"})", false},
      {R"({"fileName":"a.png","deferredFrom":"launch","enqueuedAt":1,"activityId":5})", false},
      {R"({"deferredFrom":"launch","enqueuedAt":1})", false},
      {R"({"fileName":"a/b.png","deferredFrom":"launch","enqueuedAt":1})", false},
      {R"({"fileName":"..","deferredFrom":"launch","enqueuedAt":1})", false},
      {R"({"fileName":"","deferredFrom":"launch","enqueuedAt":1})", false},
      {R"({"fileName":"a\u0000.png","deferredFrom":"launch","enqueuedAt":1})", false},
      {R"({"fileName":"a.png","deferredFrom":"launch","enqueuedAt":1} trailing)", false},
      {R"({"fileName":"a.png","deferredFrom":"launch","enqueuedAt":1e999})", false},
      {"not json", false},
      {"", false},
      {"[]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PendingCover::decode(c.text).has_value(), c.reads);
  }
  EXPECT_FALSE(PendingCover::decode(std::string(100000, '[') + std::string(100000, ']')).has_value());
  // A round trip keeps the name, the activity id and the fractional enqueue time.
  const PendingCover cover{"c.png", "foreground", "act-1", 1767225600.25};
  const auto back = PendingCover::decode(cover.encode());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->fileName, "c.png");
  EXPECT_EQ(back->activityId, "act-1");
  EXPECT_DOUBLE_EQ(back->enqueuedAt, 1767225600.25);
  // An empty activityId is left out of the encoded JSON rather than written as null.
  EXPECT_EQ(platform::parseJson(PendingCover{"c.png", "app", std::nullopt, 1}.encode())->contains("activityId"), false);
}

}  // namespace
}  // namespace tessaly::testing
