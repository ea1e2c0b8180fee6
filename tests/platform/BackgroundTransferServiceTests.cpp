#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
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
#include "platform/testing/Instrumentation.h"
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
  EXPECT_FALSE(first->resume());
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
    // Nothing can be stored there, so the task is refused and nothing is downloaded.
    auto task = session->downloadTask(*URL::parse("http://127.0.0.1:1/n.png"));
    EXPECT_TRUE(task->resume().has_value());
    EXPECT_EQ(task->state(), BackgroundTaskState::Completed);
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

// A delegate that stops at its `stopAt`-th completion until released, as a
// process killed there would stop: what is on disk then is what the next
// launch finds.
class StoppingDelegate final : public BackgroundSessionDelegate {
public:
  explicit StoppingDelegate(std::size_t stopAt) : stopAt_(stopAt) {}
  void didFinishDownloading(const BackgroundDownloadTask&, const std::filesystem::path&) override {}
  void didComplete(const BackgroundDownloadTask&, const std::optional<Error>&) override {
    MutexLock lock(mutex_);
    if (++completed_ == stopAt_) {
      while (!released_) changed_.wait(lock);
    }
  }
  void didFinishEvents() override {}
  void release() {
    MutexLock lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::size_t completed() {
    MutexLock lock(mutex_);
    return completed_;
  }

private:
  Mutex mutex_;
  std::condition_variable_any changed_;
  const std::size_t stopAt_;
  std::size_t completed_ GUARDED_BY(mutex_) = 0;
  bool released_ GUARDED_BY(mutex_) = false;
};

std::size_t storedTaskCount(const std::string& identifier) {
  const auto stored = parseJson(FileManager::readFile(taskFolder(identifier) / "tasks.json").value_or(""));
  return stored && stored->contains("tasks") ? (*stored)["tasks"].size() : 0;
}

// A batch is forgotten as it is delivered, in parts, each with one write of
// the task file: a process that ends in the middle leaves only what it had
// not yet been given (and the part under way), and the writes stay few.
TEST_F(BackgroundTransferServiceTest, aBatchIsForgottenInPartsAsItIsDelivered) {
  struct Case {
    const char* identifier;
    std::size_t tasks;
    std::size_t stopAt;  // the completion at which the process is looked at
  };
  const Case cases[] = {
      {"parts.small", 40, 20},
      {"parts.some", 500, 300},
      {"parts.many", 3000, 2500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    Json tasks = Json::array();
    for (std::uint64_t id = 1; id <= c.tasks; ++id) tasks.push_back(finishedTask(id, nullptr, /*failed=*/true));
    plantTasks(c.identifier, tasks, c.tasks + 1);
    TaskFileWrites writes(taskFolder(c.identifier));

    auto delegate = std::make_shared<StoppingDelegate>(c.stopAt);
    auto session = BackgroundURLSession::make(BackgroundSessionConfiguration::withIdentifier(c.identifier), delegate);
    // Pumps the main queue's turn that hands the events over, until the delegate stops.
    env_.runUntil([&] { return delegate->completed() >= c.stopAt; });
    // Delivered and forgotten, but for the part under way: at most an
    // eighth of the batch, and never fewer than the smallest part.
    const std::size_t part = std::max<std::size_t>(kDeliveryPartMinTasks, c.tasks / 8);
    EXPECT_LE(storedTaskCount(c.identifier), c.tasks - c.stopAt + part);
    delegate->release();
    env_.settle();
    EXPECT_EQ(delegate->completed(), c.tasks);
    EXPECT_TRUE(service_.taskURLs(c.identifier).empty());
    EXPECT_EQ(storedTaskCount(c.identifier), 0u);
    // Each part an eighth of what is left at least: a handful of writes
    // for every doubling of the batch, never one per task.
    const double doublings = std::log2(std::max<double>(1.0, static_cast<double>(c.tasks) / kDeliveryPartMinTasks));
    EXPECT_LE(writes.count(), static_cast<int>(6 * doublings) + 2);
  }
}

// Each task keeps its URL, which the app chooses: tasks of long URLs must not
// make a task file that the next process cannot read, losing every task, and
// a task that does not fit is refused, never kept only in this process.
TEST_F(BackgroundTransferServiceTest, aTaskTheFileCannotHoldIsRefusedWhenResumed) {
  if (platform::testing::kThreadSanitizer) GTEST_SKIP() << "megabytes of JSON take minutes under ThreadSanitizer";
  service_.setTransfersPaused(true);
  const std::string identifier = "tasks.long-urls";
  auto session = BackgroundURLSession::make(BackgroundSessionConfiguration::withIdentifier(identifier),
                                            std::make_shared<RecordingDelegate>());
  const std::string query(900 * 1000, 'q');
  constexpr int kTasks = 12;  // 10.8 MB of URLs in all, more than a read takes
  std::vector<std::string> kept;
  int refused = 0;
  for (int i = 0; i < kTasks; ++i) {
    const std::string url = "http://127.0.0.1:1/" + std::to_string(i) + ".png?" + query;
    auto task = session->downloadTask(*URL::parse(url));
    task->setTaskDescription("{\"n\":" + std::to_string(i) + "}");
    if (const auto error = task->resume()) {
      ++refused;
      EXPECT_EQ(error->domain, kURLErrorDomain);
      EXPECT_EQ(error->code, static_cast<std::int64_t>(URLErrorCode::CannotWriteToFile));
      EXPECT_NE(error->description.find("could not be stored"), std::string::npos) << error->description;
      EXPECT_EQ(task->state(), BackgroundTaskState::Completed);
    } else {
      kept.push_back(url);
      EXPECT_EQ(task->state(), BackgroundTaskState::Running);
    }
  }
  EXPECT_GE(kept.size(), 7u);
  EXPECT_GE(refused, 1);
  // What this process knows is what the next one finds: the same tasks.
  const auto text = FileManager::readFile(taskFolder(identifier) / "tasks.json");
  ASSERT_TRUE(text.has_value());
  const auto stored = parseJson(*text);
  ASSERT_TRUE(stored.has_value());
  std::vector<std::string> onDisk;
  for (const auto& t : (*stored)["tasks"]) onDisk.push_back(t["url"].get<std::string>());
  EXPECT_EQ(onDisk, kept);
  EXPECT_EQ(service_.taskURLs(identifier), kept);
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

// A fake transfer that holds every transfer until released and counts, per
// host, the transfers that run at once and the order in which they started.
class CountedTransfers {
public:
  BackgroundTransferService::Transfer transfer() {
    return [this](const URLRequest& request, const URLSessionConfiguration&, const std::atomic<bool>& cancelled, int) {
      const std::string host = request.url.host();
      {
        MutexLock lock(mutex_);
        const std::size_t index = started_[host].size();
        started_[host].push_back(request.url.absoluteString());
        highest_[host] = std::max(highest_[host], ++running_[host]);
        changed_.notify_all();
        while (!released_ && releasedOf_[host] <= index && !cancelled) {
          changed_.wait_for(lock, std::chrono::milliseconds(10));
        }
        --running_[host];
      }
      DownloadTransferResult result;
      result.error = makeURLError(cancelled ? URLErrorCode::Cancelled : URLErrorCode::TimedOut);
      return result;
    };
  }
  void release() {
    MutexLock lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Lets the host's transfers end one more, in the order they started.
  void releaseNext(const std::string& host) {
    MutexLock lock(mutex_);
    ++releasedOf_[host];
    changed_.notify_all();
  }
  // Until `count` transfers have started in all; false after 10 s.
  bool waitForStarted(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MutexLock lock(mutex_);
    while (startedLocked() < count) {
      if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return startedLocked() >= count;
    }
    return true;
  }
  std::map<std::string, std::vector<std::string>> started() {
    MutexLock lock(mutex_);
    return started_;
  }
  std::map<std::string, int> highest() {
    MutexLock lock(mutex_);
    return highest_;
  }

private:
  std::size_t startedLocked() REQUIRES(mutex_) {
    std::size_t n = 0;
    for (const auto& [host, urls] : started_) n += urls.size();
    return n;
  }
  Mutex mutex_;
  std::condition_variable_any changed_;
  bool released_ GUARDED_BY(mutex_) = false;
  std::map<std::string, std::vector<std::string>> started_ GUARDED_BY(mutex_);
  std::map<std::string, int> running_ GUARDED_BY(mutex_);
  std::map<std::string, int> highest_ GUARDED_BY(mutex_);
  std::map<std::string, std::size_t> releasedOf_ GUARDED_BY(mutex_);
};

// As a phone's transfer service: a session runs a few transfers at a time per
// host, and the others wait in the order they were made.
TEST_F(BackgroundTransferServiceTest, aSessionRunsAtMostItsPerHostCountAtOnceInTheOrderMade) {
  struct Case {
    const char* identifier;
    std::optional<int> perHost;  // none: the configuration's default
    int expected;
  };
  const Case cases[] = {
      {"hosts.default", std::nullopt, kDefaultMaximumConnectionsPerHost},
      {"hosts.one", 1, 1},
      {"hosts.two", 2, 2},
      {"hosts.zero", 0, 1},
  };
  EXPECT_EQ(kDefaultMaximumConnectionsPerHost, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    CountedTransfers counted;
    service_.setTransferForTesting(counted.transfer());
    auto configuration = BackgroundSessionConfiguration::withIdentifier(c.identifier);
    if (c.perHost) configuration.httpMaximumConnectionsPerHost = *c.perHost;
    auto session = BackgroundURLSession::make(configuration, std::make_shared<RecordingDelegate>());
    std::map<std::string, std::vector<std::string>> made;
    for (int i = 0; i < 7; ++i) {
      // Seven tasks for one host, three for another, interleaved.
      for (const char* host : {"a.test", "b.test"}) {
        if (std::string(host) == "b.test" && i >= 3) continue;
        const std::string url = "http://" + std::string(host) + "/" + std::to_string(i) + ".png";
        EXPECT_FALSE(session->downloadTask(*URL::parse(url))->resume());
        made[host].push_back(url);
      }
    }
    const std::size_t atOnce = std::min(7, c.expected) + std::min(3, c.expected);
    ASSERT_TRUE(counted.waitForStarted(atOnce));
    // Held: exactly the first ones of each host run. Those start at once, on
    // threads of their own, so the order they record themselves in is the
    // threads'; the order made shows in what starts after them.
    const auto firstOnesSorted = [&c](std::vector<std::string> urls) {
      const auto first = static_cast<std::ptrdiff_t>(std::min<std::size_t>(urls.size(), static_cast<std::size_t>(c.expected)));
      std::sort(urls.begin(), urls.begin() + first);
      return urls;
    };
    auto started = counted.started();
    for (const auto& [host, urls] : made) {
      const auto first = std::min<std::size_t>(urls.size(), static_cast<std::size_t>(c.expected));
      EXPECT_EQ(firstOnesSorted(started[host]),
                std::vector<std::string>(urls.begin(), urls.begin() + static_cast<std::ptrdiff_t>(first)))
          << host;
    }
    // One ending lets exactly the next one of its host start.
    std::size_t total = atOnce;
    for (const auto& [host, urls] : made) {
      for (std::size_t next = static_cast<std::size_t>(c.expected); next < urls.size(); ++next) {
        counted.releaseNext(host);
        ASSERT_TRUE(counted.waitForStarted(++total));
        EXPECT_EQ(counted.started()[host].back(), urls[next]);
      }
    }
    counted.release();
    ASSERT_TRUE(service_.waitForTransfers(std::chrono::seconds(10)));
    // All of them, each host's in the order made.
    for (const auto& [host, urls] : counted.started()) EXPECT_EQ(firstOnesSorted(urls), made[host]) << host;
    EXPECT_EQ(counted.started().size(), made.size());
    for (const auto& [host, highest] : counted.highest()) EXPECT_LE(highest, c.expected) << host;
    env_.settle();
  }
}

std::size_t entriesOf(const char* folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// Planted running tasks, as many as a task file holds, make no thread or
// descriptor each: the transfers run on a fixed set of threads, a few per
// host, and the launch answers while they run.
TEST_F(BackgroundTransferServiceTest, plantedRunningTasksTakeAFixedSetOfThreadsAndDescriptors) {
  CountedTransfers counted;  // never released: the shutdown ends them
  service_.setTransferForTesting(counted.transfer());
  const std::size_t threadsBefore = entriesOf("/proc/self/task");
  const std::size_t descriptorsBefore = entriesOf("/proc/self/fd");
  struct Case {
    const char* identifier;
    std::uint64_t tasks;
  };
  const Case cases[] = {{"planted.2000", 2000}, {"planted.20000", 20000}};
  std::size_t running = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    Json tasks = Json::array();
    for (std::uint64_t id = 1; id <= c.tasks; ++id) {
      tasks.push_back({{"id", id}, {"url", "http://one.test/" + std::to_string(id) + ".png"}, {"description", ""},
                       {"state", "running"}});
    }
    plantTasks(c.identifier, tasks, c.tasks + 1);
    service_.resumeEarlierTransfers();
    EXPECT_EQ(service_.taskURLs(c.identifier).size(), c.tasks);
    running += kDefaultMaximumConnectionsPerHost;
    ASSERT_TRUE(counted.waitForStarted(running));
    // The pool's threads, and a few that the runtime starts on its own (the
    // sanitizers' background thread): never one per task.
    EXPECT_LE(entriesOf("/proc/self/task"), threadsBefore + kBackgroundTransferThreads + 3);
    // A download file open per running transfer, and a few of the test's own.
    EXPECT_LE(entriesOf("/proc/self/fd"), descriptorsBefore + running + 4);
  }
  // As many started as were let run, and no more.
  auto started = counted.started()["one.test"];
  EXPECT_EQ(started.size(), running);
  service_.shutdown();
  EXPECT_EQ(service_.taskURLs("planted.20000").size(), 20000u);  // left to the next process
}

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
  EXPECT_FALSE(session->downloadTask(*URL::parse("http://127.0.0.1:1/k.png"))->resume());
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
  EXPECT_FALSE(session->downloadTask(*URL::parse("http://127.0.0.1:1/x.png"))->resume());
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
  EXPECT_FALSE(session->downloadTask(*URL::parse("http://127.0.0.1:1/s.png"))->resume());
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
  EXPECT_FALSE(session->downloadTask(*URL::parse("http://127.0.0.1:1/t.png"))->resume());
  EXPECT_EQ(held.configurations().size(), 1u);
}

}  // namespace
}  // namespace platform
