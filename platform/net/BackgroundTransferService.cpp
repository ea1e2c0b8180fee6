#include "platform/net/BackgroundTransferService.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SandboxFileAccess.h"
#include "platform/net/BackgroundURLSession.h"
#include "platform/net/URLError.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// The service's downloads are bounded like every other transfer.
constexpr std::int64_t kMaxBackgroundDownloadBytes = 64LL * 1024 * 1024;

Error notStoredError() {
  return Error{kURLErrorDomain, static_cast<std::int64_t>(URLErrorCode::CannotWriteToFile),
               "The background transfer could not be stored: the session's task file cannot hold it."};
}

}  // namespace

BackgroundTransferService& BackgroundTransferService::shared() {
  static BackgroundTransferService* service = new BackgroundTransferService;
  return *service;
}

void BackgroundTransferService::ensureLoaded(const std::string& identifier) {
  {
    MutexLock lock(mutex_);
    if (identifiers_.count(identifier)) return;
  }
  StoredBackgroundTasks stored = store_.load(identifier);
  std::vector<std::uint64_t> leftRunning;
  {
    MutexLock lock(mutex_);
    auto [it, inserted] = identifiers_.try_emplace(identifier);
    if (!inserted) return;  // another thread loaded it meanwhile
    it->second.records = std::move(stored.records);
    it->second.nextId = stored.nextId;
    // Transfers that an earlier process left running go on: the service,
    // not the app, performs them. Paused, they wait like every other
    // transfer: a process that ends at once must not consume a task it
    // cannot finish.
    if (!paused_) {
      for (auto& [id, r] : it->second.records) {
        if (r.state == Record::State::Running) {
          r.performing = true;
          leftRunning.push_back(id);
        }
      }
    }
  }
  for (const auto id : leftRunning) startTransfer(identifier, id);
}

BackgroundTransferService::Identifier& BackgroundTransferService::entryLocked(const std::string& identifier) {
  const auto it = identifiers_.find(identifier);
  if (it == identifiers_.end()) fatalError("BackgroundTransferService: an identifier used before it was loaded");
  return it->second;
}

BackgroundTaskSnapshot BackgroundTransferService::snapshotLocked(Identifier& entry) {
  BackgroundTaskSnapshot snapshot{++entry.generation, entry.nextId, {}};
  snapshot.records.reserve(entry.records.size());
  for (const auto& [id, r] : entry.records) snapshot.records.push_back(r);
  return snapshot;
}

std::uint64_t BackgroundTransferService::allocateIdLocked(Identifier& entry) {
  // Goes round at the last id and skips 0 and every id in use; there are
  // always free ids, since no process holds 2^64 - 1 tasks.
  while (true) {
    const std::uint64_t id = entry.nextId == 0 ? 1 : entry.nextId;
    entry.nextId = id + 1;
    if (!entry.records.count(id)) return id;
  }
}

std::uint64_t BackgroundTransferService::createTask(const std::string& identifier, const URLRequest& request) {
  ensureLoaded(identifier);
  // Stored at its resume: a task never resumed is nothing a later process
  // must know of, and each write costs the whole file.
  MutexLock lock(mutex_);
  auto& entry = entryLocked(identifier);
  const std::uint64_t id = allocateIdLocked(entry);
  Record r;
  r.id = id;
  r.url = request.url.absoluteString();
  r.requestTimeout = requestTimeout_;
  r.resourceTimeout = resourceTimeout_;
  r.maximumResponseBytes = request.maximumResponseBytes;
  entry.records[id] = std::move(r);
  return id;
}

void BackgroundTransferService::setDescription(const std::string& identifier, std::uint64_t id,
                                               const std::string& description) {
  ensureLoaded(identifier);
  BackgroundTaskSnapshot snapshot;
  {
    MutexLock lock(mutex_);
    auto& entry = entryLocked(identifier);
    auto it = entry.records.find(id);
    if (it == entry.records.end()) return;
    it->second.description = description;
    // A suspended task's description goes to disk with its resume.
    if (it->second.state == Record::State::Suspended) return;
    snapshot = snapshotLocked(entry);
  }
  store_.save(identifier, std::move(snapshot));
}

std::optional<Error> BackgroundTransferService::resume(const std::string& identifier, std::uint64_t id) {
  ensureLoaded(identifier);
  BackgroundTaskSnapshot snapshot;
  {
    MutexLock lock(mutex_);
    auto& entry = entryLocked(identifier);
    auto it = entry.records.find(id);
    if (it == entry.records.end() || it->second.state != Record::State::Suspended) return std::nullopt;
    it->second.state = Record::State::Running;
    // Held as performing until it is stored, so that nothing starts it meanwhile.
    it->second.performing = true;
    snapshot = snapshotLocked(entry);
  }
  // On disk before the transfer starts, so that a process that ends now
  // leaves the task to the next one; a task that would live only in this
  // process is refused instead, and forgotten (which also takes it out of
  // the file, where it may stand suspended).
  if (!store_.save(identifier, std::move(snapshot))) {
    forget(identifier, {id});
    return notStoredError();
  }
  bool start = false;
  {
    MutexLock lock(mutex_);
    auto& records = entryLocked(identifier).records;
    if (auto it = records.find(id); it != records.end() && it->second.state == Record::State::Running) {
      start = !paused_;
      it->second.performing = start;
    }
  }
  if (start) startTransfer(identifier, id);
  return std::nullopt;
}

void BackgroundTransferService::startTransfer(const std::string& identifier, std::uint64_t id) {
  std::string lane = identifier + '\n';
  std::size_t limit = kDefaultMaximumConnectionsPerHost;
  {
    MutexLock lock(mutex_);
    auto& entry = entryLocked(identifier);
    limit = static_cast<std::size_t>(std::max(entry.maximumConnectionsPerHost, 1));
    // A URL that no longer parses has no host; it fails at once in its own lane.
    if (auto it = entry.records.find(id); it != entry.records.end()) {
      if (const auto url = URL::parse(it->second.url)) lane += url->host();
    }
  }
  if (threads_.start(lane, limit, [this, identifier, id] { runTransfer(identifier, id); })) return;
  // Shut down (or out of threads): the task stays running for the next process.
  MutexLock lock(mutex_);
  auto& records = entryLocked(identifier).records;
  if (auto it = records.find(id); it != records.end()) it->second.performing = false;
}

void BackgroundTransferService::runTransfer(const std::string& identifier, std::uint64_t id) {
  if (threads_.cancelled()) {
    // Queued when the process began to end: left to the next process.
    MutexLock lock(mutex_);
    auto& records = entryLocked(identifier).records;
    if (auto it = records.find(id); it != records.end()) it->second.performing = false;
    return;
  }
  std::string urlText;
  URLSessionConfiguration configuration;
  Transfer transfer;
  {
    MutexLock lock(mutex_);
    auto& records = entryLocked(identifier).records;
    auto it = records.find(id);
    if (it == records.end()) return;
    urlText = it->second.url;
    configuration.timeoutIntervalForRequest = it->second.requestTimeout.value_or(requestTimeout_);
    configuration.timeoutIntervalForResource = it->second.resourceTimeout.value_or(resourceTimeout_);
    configuration.maximumResponseBytes =
        std::min(kMaxBackgroundDownloadBytes, it->second.maximumResponseBytes.value_or(kMaxBackgroundDownloadBytes));
    transfer = transfer_ ? transfer_ : Transfer(performDownload);
  }
  if (!BackgroundTaskStore::isOwnFolder(identifier)) {
    // Nothing is made, removed or downloaded in a folder that is not ours.
    finish(identifier, id,
           {std::nullopt, makeURLError(URLErrorCode::CannotCreateFile, "the session's folder is not a folder of its own")},
           std::nullopt);
    return;
  }
  const fs::path file = BackgroundTaskStore::downloadFileOf(identifier, id);
  DownloadTransferResult result;
  try {
    const auto url = URL::parse(urlText);
    FileManager::createDirectories(file.parent_path());
    // What an interrupted run left there goes, if it is a file; anything
    // else at that name makes the exclusive create fail.
    FileManager::removeFile(file);
    const int fd = url ? SandboxFileAccess::open(file, O_WRONLY | O_CREAT | O_EXCL, 0600) : -1;
    const int openError = errno;
    if (!url) {
      result.error = makeURLError(URLErrorCode::BadURL);
    } else if (fd < 0) {
      result.error = makeURLError(URLErrorCode::CannotCreateFile, std::strerror(openError));
    } else {
      result = transfer(URLRequest(*url), configuration, threads_.cancelled(), fd);
      ::fsync(fd);
      ::close(fd);
    }
  } catch (const std::exception& e) {
    result = {std::nullopt, makeURLError(URLErrorCode::Unknown, e.what())};
  }
  if (threads_.cancelled()) {
    // The process ends: the task stays running, and the next process
    // performs it again.
    FileManager::removeFile(file);
    MutexLock lock(mutex_);
    auto& records = entryLocked(identifier).records;
    if (auto it = records.find(id); it != records.end()) it->second.performing = false;
    return;
  }
  if (result.error) FileManager::removeFile(file);
  const bool hasFile = !result.error;
  finish(identifier, id, std::move(result), hasFile ? std::optional<fs::path>(file) : std::nullopt);
}

void BackgroundTransferService::finish(const std::string& identifier, std::uint64_t id,
                                       DownloadTransferResult result, std::optional<fs::path> file) {
  BackgroundTaskSnapshot snapshot;
  std::shared_ptr<BackgroundURLSession> session;
  {
    MutexLock lock(mutex_);
    auto& entry = entryLocked(identifier);
    auto it = entry.records.find(id);
    if (it == entry.records.end()) return;
    Record& r = it->second;
    r.state = Record::State::Finished;
    r.response = std::move(result.response);
    r.error = std::move(result.error);
    r.file = std::move(file);
    r.performing = false;
    session = entry.session.lock();
    r.delivering = session != nullptr;
    snapshot = snapshotLocked(entry);
  }
  store_.save(identifier, std::move(snapshot));
  // Posted before the transfer counts as ended, so that whoever waited for
  // the transfers finds the delivery queued.
  if (session) deliver(identifier, session, {id}, Batch::OneResult);
}

std::optional<BackgroundTransferService::Record> BackgroundTransferService::recordOf(const std::string& identifier,
                                                                                    std::uint64_t id) {
  ensureLoaded(identifier);
  MutexLock lock(mutex_);
  auto& records = entryLocked(identifier).records;
  auto it = records.find(id);
  if (it == records.end()) return std::nullopt;
  return it->second;
}

std::vector<BackgroundTransferService::Record> BackgroundTransferService::pendingRecords(const std::string& identifier) {
  ensureLoaded(identifier);
  MutexLock lock(mutex_);
  std::vector<Record> list;
  for (const auto& [id, r] : entryLocked(identifier).records) list.push_back(r);
  return list;
}

void BackgroundTransferService::forget(const std::string& identifier, const std::vector<std::uint64_t>& ids) {
  BackgroundTaskSnapshot snapshot;
  std::vector<fs::path> files;
  {
    MutexLock lock(mutex_);
    auto& entry = entryLocked(identifier);
    for (const auto id : ids) {
      auto it = entry.records.find(id);
      if (it == entry.records.end()) continue;
      if (it->second.file) files.push_back(*it->second.file);
      entry.records.erase(it);
    }
    snapshot = snapshotLocked(entry);
  }
  // Regular files only: a name that came from stored data never removes a
  // folder, nor what a link points at.
  for (const auto& file : files) FileManager::removeFile(file);
  store_.save(identifier, std::move(snapshot));
}

void BackgroundTransferService::attach(const std::string& identifier,
                                       const std::shared_ptr<BackgroundURLSession>& session) {
  ensureLoaded(identifier);
  {
    MutexLock lock(mutex_);
    auto& entry = entryLocked(identifier);
    entry.session = session;
    entry.maximumConnectionsPerHost = session->configuration().httpMaximumConnectionsPerHost;
  }
  // The system hands over waiting events once the launch callbacks of this
  // turn of the main queue have returned.
  MainQueue::shared().post([this, identifier] { deliverWaiting(identifier); });
}

void BackgroundTransferService::setTransfersPaused(bool paused) {
  MutexLock lock(mutex_);
  paused_ = paused;
}

void BackgroundTransferService::resumeEarlierTransfers() {
  for (const auto& identifier : BackgroundTaskStore::storedIdentifiers()) ensureLoaded(identifier);
}

void BackgroundTransferService::performPendingTransfers() {
  std::vector<std::pair<std::string, std::uint64_t>> held;
  {
    MutexLock lock(mutex_);
    paused_ = false;
    for (auto& [identifier, entry] : identifiers_) {
      for (auto& [id, r] : entry.records) {
        if (r.state == Record::State::Running && !r.performing) {
          r.performing = true;
          held.emplace_back(identifier, id);
        }
      }
    }
  }
  for (const auto& [identifier, id] : held) startTransfer(identifier, id);
  resumeEarlierTransfers();
  threads_.waitUntilIdle();
}

bool BackgroundTransferService::waitForTransfers(std::chrono::milliseconds bound) {
  return threads_.waitUntilIdle(std::chrono::steady_clock::now() + bound);
}

void BackgroundTransferService::shutdown() { threads_.shutdown(); }

std::vector<std::string> BackgroundTransferService::taskURLs(const std::string& identifier) {
  std::vector<std::string> urls;
  for (const auto& record : pendingRecords(identifier)) urls.push_back(record.url);
  return urls;
}

void BackgroundTransferService::setTimeouts(double request, double resource) {
  MutexLock lock(mutex_);
  requestTimeout_ = request;
  resourceTimeout_ = resource;
}

void BackgroundTransferService::setTransferForTesting(Transfer transfer) {
  MutexLock lock(mutex_);
  transfer_ = std::move(transfer);
}

}  // namespace platform
