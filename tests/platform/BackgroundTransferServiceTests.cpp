#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/locking/Mutex.h"
#include "platform/net/BackgroundTransferService.h"
#include "platform/net/BackgroundURLSession.h"
#include "platform/net/URLError.h"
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

// Records what reaches a session's delegate, in order.
class RecordingDelegate final : public BackgroundSessionDelegate {
public:
  struct Finished {
    std::uint64_t id;
    std::filesystem::path location;
    std::optional<std::string> bytes;
  };
  void didFinishDownloading(const BackgroundDownloadTask& task, const std::filesystem::path& location) override {
    auto bytes = FileManager::readFile(location);
    MutexLock lock(mutex_);
    finished_.push_back({task.taskIdentifier(), location, std::move(bytes)});
  }
  void didComplete(const BackgroundDownloadTask& task, const std::optional<Error>& error) override {
    MutexLock lock(mutex_);
    completed_.emplace_back(task.taskIdentifier(), error);
  }
  void didFinishEvents() override {
    MutexLock lock(mutex_);
    ++events_;
  }
  std::vector<Finished> finished() {
    MutexLock lock(mutex_);
    return finished_;
  }
  std::vector<std::pair<std::uint64_t, std::optional<Error>>> completed() {
    MutexLock lock(mutex_);
    return completed_;
  }
  int events() {
    MutexLock lock(mutex_);
    return events_;
  }

private:
  Mutex mutex_;
  std::vector<Finished> finished_ GUARDED_BY(mutex_);
  std::vector<std::pair<std::uint64_t, std::optional<Error>>> completed_ GUARDED_BY(mutex_);
  int events_ GUARDED_BY(mutex_) = 0;
};

std::filesystem::path taskFolder(const std::string& identifier) { return Sandbox::backgroundTransfers() / identifier; }

void plantTasks(const std::string& identifier, const Json& tasks, std::optional<std::uint64_t> nextId = std::nullopt) {
  Json state = {{"tasks", tasks}};
  if (nextId) state["nextId"] = *nextId;
  ASSERT_TRUE(FileManager::writeAtomically(taskFolder(identifier) / "tasks.json", writeJson(state)));
}

Json finishedTask(std::uint64_t id, const Json& file, bool failed = false) {
  Json task = {{"id", id},
               {"url", "http://127.0.0.1:1/t.png"},
               {"description", ""},
               {"state", "finished"},
               {"response", {{"url", "http://127.0.0.1:1/t.png"}, {"mimeType", "image/png"}, {"status", 200}}}};
  if (!file.is_null()) task["file"] = file;
  if (failed) task["error"] = {{"domain", "URLErrorDomain"}, {"code", -1001}, {"description", "timed out"}};
  return task;
}

// A task file planted in the sandbox names files anywhere; only a plain
// regular file of the task folder is ever handed to the app or removed.
TEST_F(BackgroundTransferServiceTest, aTaskFileReachesNothingButPlainFilesOfItsFolder) {
  namespace fs = std::filesystem;
  const fs::path outside = env_.sandbox().string() + "-outside";
  fs::create_directories(outside / "folder");
  ASSERT_TRUE(FileManager::writeAtomically(outside / "victim.png", "outside file"));
  ASSERT_TRUE(FileManager::writeAtomically(outside / "folder" / "keep.txt", "outside folder"));
  const auto relative = [&](const std::string& identifier, const fs::path& to) {
    fs::create_directories(taskFolder(identifier));
    return fs::relative(to, taskFolder(identifier)).string();
  };
  const auto inFolder = [](const std::string& identifier) { return taskFolder(identifier) / "task-1.download"; };

  struct Case {
    const char* identifier;
    std::function<Json(const std::string&)> plant;  // gives the task's "file"
    bool failed;
    bool delivered;
  };
  const Case cases[] = {
      {"file.absolute", [&](const std::string&) { return Json((outside / "victim.png").string()); }, false, false},
      {"file.climbing", [&](const std::string& id) { return Json(relative(id, outside / "victim.png")); }, false, false},
      {"file.climbing-to-a-folder", [&](const std::string& id) { return Json(relative(id, outside / "folder")); }, true,
       false},
      {"file.dot", [](const std::string&) { return Json("."); }, false, false},
      {"file.dot-dot", [](const std::string&) { return Json(".."); }, true, false},
      {"file.empty", [](const std::string&) { return Json(""); }, false, false},
      {"file.with-a-folder", [&](const std::string& id) {
         fs::create_directories(taskFolder(id) / "sub");
         EXPECT_TRUE(FileManager::writeAtomically(taskFolder(id) / "sub" / "x", "x"));
         return Json("sub/x");
       }, false, false},
      {"file.the-task-file", [](const std::string&) { return Json("tasks.json"); }, false, false},
      {"file.link-to-outside", [&](const std::string& id) {
         fs::create_directories(taskFolder(id));
         fs::create_symlink(outside / "victim.png", inFolder(id));
         return Json("task-1.download");
       }, false, false},
      {"file.link-to-outside-folder", [&](const std::string& id) {
         fs::create_directories(taskFolder(id));
         fs::create_directory_symlink(outside / "folder", inFolder(id));
         return Json("task-1.download");
       }, true, false},
      {"file.a-folder", [&](const std::string& id) {
         fs::create_directories(inFolder(id));
         EXPECT_TRUE(FileManager::writeAtomically(inFolder(id) / "kept", "kept"));
         return Json("task-1.download");
       }, false, false},
      {"file.a-fifo", [&](const std::string& id) {
         fs::create_directories(taskFolder(id));
         EXPECT_EQ(::mkfifo(inFolder(id).c_str(), 0600), 0);
         return Json("task-1.download");
       }, false, false},
      {"file.a-plain-file", [&](const std::string& id) {
         fs::create_directories(taskFolder(id));
         EXPECT_TRUE(FileManager::writeAtomically(inFolder(id), "body"));
         return Json("task-1.download");
       }, false, true},
  };
  std::vector<std::pair<std::shared_ptr<RecordingDelegate>, std::shared_ptr<BackgroundURLSession>>> sessions;
  for (const auto& c : cases) {
    plantTasks(c.identifier, Json::array({finishedTask(1, c.plant(c.identifier), c.failed)}), 2);
    auto delegate = std::make_shared<RecordingDelegate>();
    sessions.emplace_back(delegate, BackgroundURLSession::make(BackgroundSessionConfiguration::withIdentifier(c.identifier), delegate));
  }
  env_.settle();

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.identifier);
    auto& delegate = *sessions[i].first;
    const auto completed = delegate.completed();
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].first, 1u);
    if (c.delivered) {
      ASSERT_EQ(delegate.finished().size(), 1u);
      EXPECT_EQ(delegate.finished()[0].bytes, "body");
      EXPECT_FALSE(completed[0].second.has_value());
      EXPECT_FALSE(fs::exists(fs::symlink_status(inFolder(c.identifier))));  // removed once delivered
    } else {
      // Reported as a transfer that left no file (or with its own error).
      EXPECT_TRUE(delegate.finished().empty());
      EXPECT_EQ(completed[0].second.value_or(Error{}).domain, "URLErrorDomain");
    }
    EXPECT_EQ(delegate.events(), 1);
    EXPECT_TRUE(service_.taskURLs(c.identifier).empty());
  }
  EXPECT_EQ(FileManager::readFile(outside / "victim.png"), "outside file");
  EXPECT_EQ(FileManager::readFile(outside / "folder" / "keep.txt"), "outside folder");
  EXPECT_EQ(FileManager::readFile(inFolder("file.a-folder") / "kept"), "kept");
  EXPECT_EQ(FileManager::readFile(taskFolder("file.with-a-folder") / "sub" / "x"), "x");
  std::error_code ec;
  fs::remove_all(outside, ec);
}

// A session's folder is named by its identifier, which comes from the app's
// bundle: a link in its place, or an identifier that climbs out, reaches no
// folder outside.
TEST_F(BackgroundTransferServiceTest, aSessionReadsAndWritesNoFolderOutsideItsOwn) {
  namespace fs = std::filesystem;
  const fs::path outside = env_.sandbox().string() + "-elsewhere";
  const std::string climbing = "../../../" + outside.filename().string();
  const std::string planted = writeJson(Json{{"tasks", Json::array({finishedTask(1, "victim.png")})}, {"nextId", 2}});
  fs::create_directories(Sandbox::backgroundTransfers());
  fs::create_directory_symlink(outside, taskFolder("linked"));
  for (const std::string& identifier : {std::string("linked"), climbing}) {
    SCOPED_TRACE(identifier);
    fs::create_directories(outside);
    ASSERT_TRUE(FileManager::writeAtomically(outside / "tasks.json", planted));
    ASSERT_TRUE(FileManager::writeAtomically(outside / "victim.png", "outside file"));
    ASSERT_TRUE(FileManager::writeAtomically(outside / "task-1.download", "outside download"));

    service_.setTransfersPaused(true);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = BackgroundURLSession::make(BackgroundSessionConfiguration::withIdentifier(identifier), delegate);
    session->downloadTask(*URL::parse("http://127.0.0.1:1/n.png"))->resume();
    env_.settle();
    EXPECT_TRUE(delegate->completed().empty());
    EXPECT_TRUE(service_.identifiersWithWaitingEvents().empty());
    service_.setTransfersPaused(false);
    env_.settle();
    EXPECT_EQ(FileManager::readFile(outside / "tasks.json"), planted);
    EXPECT_EQ(FileManager::readFile(outside / "victim.png"), "outside file");
    EXPECT_EQ(FileManager::readFile(outside / "task-1.download"), "outside download");
    std::error_code ec;
    fs::remove_all(outside, ec);
  }
}

// Counts the renames onto tasks.json in one folder: every atomic write of
// the task file ends in one.
class TaskFileWrites {
public:
  explicit TaskFileWrites(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO), 0);
  }
  ~TaskFileWrites() { ::close(fd_); }
  int count() {
    alignas(inotify_event) char buffer[64 * 1024];
    int writes = 0;
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len > 0 && std::string(event->name) == "tasks.json") ++writes;
        p += sizeof(inotify_event) + event->len;
      }
    }
    return writes;
  }

private:
  const int fd_;
};

TEST_F(BackgroundTransferServiceTest, deliveringABatchOfFinishedTasksWritesTheTaskFileOnce) {
  constexpr std::uint64_t kTasks = 500;
  const std::string identifier = "batch.linear";
  Json tasks = Json::array();
  for (std::uint64_t id = 1; id <= kTasks; ++id) tasks.push_back(finishedTask(id, nullptr, /*failed=*/true));
  plantTasks(identifier, tasks, kTasks + 1);
  TaskFileWrites writes(taskFolder(identifier));

  auto delegate = std::make_shared<RecordingDelegate>();
  auto session = BackgroundURLSession::make(BackgroundSessionConfiguration::withIdentifier(identifier), delegate);
  env_.settle();
  EXPECT_EQ(delegate->completed().size(), kTasks);
  EXPECT_EQ(delegate->events(), 1);
  EXPECT_EQ(writes.count(), 1);
  EXPECT_TRUE(service_.taskURLs(identifier).empty());
}

// Each task keeps its URL, which the app chooses: tasks of long URLs must not
// make a task file that the next process cannot read, losing every task.
TEST_F(BackgroundTransferServiceTest, aTaskFileIsNeverWrittenLargerThanAReadTakes) {
  service_.setTransfersPaused(true);
  const std::string identifier = "tasks.long-urls";
  auto session = BackgroundURLSession::make(BackgroundSessionConfiguration::withIdentifier(identifier),
                                            std::make_shared<RecordingDelegate>());
  const std::string query(1024 * 1024, 'q');
  constexpr int kTasks = 9;  // 9 MiB of URLs in all
  for (int i = 0; i < kTasks; ++i) {
    session->downloadTask(*URL::parse("http://127.0.0.1:1/" + std::to_string(i) + ".png?" + query))->resume();
  }
  const auto text = FileManager::readFile(taskFolder(identifier) / "tasks.json");
  ASSERT_TRUE(text.has_value());
  const auto stored = parseJson(*text);
  ASSERT_TRUE(stored.has_value());
  // What fitted is kept; the state on disk is an earlier one, never none.
  EXPECT_GE((*stored)["tasks"].size(), 7u);
  EXPECT_EQ(service_.taskURLs(identifier).size(), static_cast<std::size_t>(kTasks));
}

TEST_F(BackgroundTransferServiceTest, idsGoRoundAtTheLastIdWithoutTakingOneInUse) {
  service_.setTransfersPaused(true);
  const std::string identifier = "ids.last";
  const auto pending = [](std::uint64_t id, const std::string& url) {
    return Json{{"id", id}, {"url", url}, {"description", ""}, {"state", "suspended"}};
  };
  const std::vector<std::string> planted = {"http://127.0.0.1:1/last.png", "http://127.0.0.1:1/one.png",
                                            "http://127.0.0.1:1/two.png"};
  plantTasks(identifier, Json::array({pending(UINT64_MAX, planted[0]), pending(1, planted[1]), pending(2, planted[2])}),
             UINT64_MAX);
  auto session = BackgroundURLSession::make(BackgroundSessionConfiguration::withIdentifier(identifier),
                                            std::make_shared<RecordingDelegate>());
  std::set<std::uint64_t> ids = {UINT64_MAX, 1, 2};
  std::vector<std::string> urls = planted;
  for (int i = 0; i < 3; ++i) {
    const std::string url = "http://127.0.0.1:1/new-" + std::to_string(i) + ".png";
    auto task = session->downloadTask(*URL::parse(url));
    EXPECT_NE(task->taskIdentifier(), 0u);
    EXPECT_TRUE(ids.insert(task->taskIdentifier()).second) << task->taskIdentifier();
    urls.push_back(url);
  }
  auto listed = service_.taskURLs(identifier);
  std::sort(listed.begin(), listed.end());
  std::sort(urls.begin(), urls.end());
  EXPECT_EQ(listed, urls);
  env_.settle();
}

// A fake transfer that holds every transfer until released, and records the
// configuration each was started with.
class HeldTransfers {
public:
  BackgroundTransferService::Transfer transfer() {
    return [this](const URLRequest&, const URLSessionConfiguration& configuration, const std::atomic<bool>& cancelled,
                  int fd) {
      {
        MutexLock lock(mutex_);
        configurations_.push_back(configuration);
        changed_.notify_all();
        // The cancel flag is polled, as the HTTP transfer polls it.
        while (!released_ && !cancelled) changed_.wait_for(lock, std::chrono::milliseconds(10));
      }
      DownloadTransferResult result;
      if (cancelled) {
        result.error = makeURLError(URLErrorCode::Cancelled);
        return result;
      }
      EXPECT_EQ(::write(fd, "body", 4), 4);
      result.response = URLResponse{*URL::parse("http://127.0.0.1:1/t.png"), 200, "image/png", 4, {}};
      return result;
    };
  }
  void release() {
    MutexLock lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Until `count` transfers have started; false after 10 s.
  bool waitForStarted(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MutexLock lock(mutex_);
    while (configurations_.size() < count) {
      if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return configurations_.size() >= count;
    }
    return true;
  }
  std::vector<URLSessionConfiguration> configurations() {
    MutexLock lock(mutex_);
    return configurations_;
  }

private:
  Mutex mutex_;
  std::condition_variable_any changed_;
  bool released_ GUARDED_BY(mutex_) = false;
  std::vector<URLSessionConfiguration> configurations_ GUARDED_BY(mutex_);
};

// A relaunch hands over what has finished and waits for nothing still
// running; what an earlier run left running goes on with its own time-outs
// and reaches the running app when it ends.
TEST_F(BackgroundTransferServiceTest, aRelaunchWaitsForNoTransferAnEarlierRunLeftRunning) {
  HeldTransfers held;
  service_.setTransferForTesting(held.transfer());
  const std::string identifier = "relaunch.running";
  Json withTimeouts = {{"id", 1}, {"url", "http://127.0.0.1:1/a.png"}, {"description", "a"}, {"state", "running"},
                       {"requestTimeout", 7.5}, {"resourceTimeout", 9.0}};
  // As a run before the time-outs were kept left it: the present ones apply.
  Json withoutTimeouts = {{"id", 2}, {"url", "http://127.0.0.1:1/b.png"}, {"description", "b"}, {"state", "running"}};
  plantTasks(identifier, Json::array({withTimeouts, withoutTimeouts, finishedTask(3, nullptr, /*failed=*/true)}), 4);

  service_.resumeEarlierTransfers();
  EXPECT_EQ(service_.identifiersWithWaitingEvents(), std::vector<std::string>{identifier});
  ASSERT_TRUE(held.waitForStarted(2));
  std::vector<std::pair<double, double>> timeouts;
  for (const auto& c : held.configurations()) timeouts.emplace_back(c.timeoutIntervalForRequest, c.timeoutIntervalForResource);
  std::sort(timeouts.begin(), timeouts.end());
  EXPECT_EQ(timeouts, (std::vector<std::pair<double, double>>{{1.5, 4.0}, {7.5, 9.0}}));

  // The app runs meanwhile: the finished task is delivered, the others wait.
  auto delegate = std::make_shared<RecordingDelegate>();
  auto session = BackgroundURLSession::make(BackgroundSessionConfiguration::withIdentifier(identifier), delegate);
  env_.settle();
  ASSERT_EQ(delegate->completed().size(), 1u);
  EXPECT_EQ(delegate->completed()[0].first, 3u);
  EXPECT_EQ(delegate->events(), 1);
  EXPECT_EQ(service_.taskURLs(identifier).size(), 2u);

  held.release();
  ASSERT_TRUE(service_.waitForTransfers(std::chrono::seconds(10)));
  env_.settle();
  ASSERT_EQ(delegate->finished().size(), 2u);
  for (const auto& f : delegate->finished()) EXPECT_EQ(f.bytes, "body");
  EXPECT_EQ(delegate->completed().size(), 3u);
  EXPECT_EQ(delegate->events(), 1);  // results of a running app are no background events
  EXPECT_TRUE(service_.taskURLs(identifier).empty());
}

TEST_F(BackgroundTransferServiceTest, aTaskKeepsTheTimeOutsItWasMadeWith) {
  service_.setTransfersPaused(true);
  service_.setTimeouts(2.5, 3.5);
  const std::string identifier = "timeouts.kept";
  auto session = BackgroundURLSession::make(BackgroundSessionConfiguration::withIdentifier(identifier),
                                            std::make_shared<RecordingDelegate>());
  session->downloadTask(*URL::parse("http://127.0.0.1:1/k.png"))->resume();
  const auto stored = parseJson(FileManager::readFile(taskFolder(identifier) / "tasks.json").value_or(""));
  ASSERT_TRUE(stored.has_value());
  const Json& task = (*stored)["tasks"][0];
  EXPECT_EQ(task["state"], "running");
  EXPECT_EQ(task["requestTimeout"], 2.5);
  EXPECT_EQ(task["resourceTimeout"], 3.5);

  HeldTransfers held;
  held.release();
  service_.setTransferForTesting(held.transfer());
  service_.setTimeouts(1.0, 1.0);
  service_.performPendingTransfers();
  ASSERT_EQ(held.configurations().size(), 1u);
  EXPECT_EQ(held.configurations()[0].timeoutIntervalForRequest, 2.5);
  EXPECT_EQ(held.configurations()[0].timeoutIntervalForResource, 3.5);
  env_.settle();
}

TEST_F(BackgroundTransferServiceTest, aTransferThatThrowsEndsWithAnErrorAndLeavesNoWaiter) {
  service_.setTransferForTesting([](const URLRequest&, const URLSessionConfiguration&, const std::atomic<bool>&,
                                    int) -> DownloadTransferResult { throw std::runtime_error("disk on fire"); });
  auto delegate = std::make_shared<RecordingDelegate>();
  auto session = BackgroundURLSession::make(BackgroundSessionConfiguration::withIdentifier("throws"), delegate);
  session->downloadTask(*URL::parse("http://127.0.0.1:1/x.png"))->resume();
  service_.performPendingTransfers();  // returns: the count went down with the throw
  env_.settle();
  const auto completed = delegate->completed();
  ASSERT_EQ(completed.size(), 1u);
  ASSERT_TRUE(completed[0].second.has_value());
  EXPECT_NE(completed[0].second->description.find("disk on fire"), std::string::npos);
}

TEST_F(BackgroundTransferServiceTest, shutdownCancelsRunningTransfersAndLeavesThemToTheNextProcess) {
  HeldTransfers held;  // never released: only the shutdown ends it
  service_.setTransferForTesting(held.transfer());
  auto delegate = std::make_shared<RecordingDelegate>();
  const std::string identifier = "shutdown.running";
  auto session = BackgroundURLSession::make(BackgroundSessionConfiguration::withIdentifier(identifier), delegate);
  session->downloadTask(*URL::parse("http://127.0.0.1:1/s.png"))->resume();
  ASSERT_TRUE(held.waitForStarted(1));

  service_.shutdown();
  EXPECT_TRUE(service_.waitForTransfers(std::chrono::milliseconds(0)));
  env_.settle();
  EXPECT_TRUE(delegate->completed().empty());
  const auto stored = parseJson(FileManager::readFile(taskFolder(identifier) / "tasks.json").value_or(""));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ((*stored)["tasks"][0]["state"], "running");
  EXPECT_FALSE(std::filesystem::exists(taskFolder(identifier) / "task-1.download"));

  // Nothing starts after it.
  session->downloadTask(*URL::parse("http://127.0.0.1:1/t.png"))->resume();
  EXPECT_EQ(held.configurations().size(), 1u);
}

}  // namespace
}  // namespace platform
