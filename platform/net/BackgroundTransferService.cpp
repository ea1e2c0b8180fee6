#include "platform/net/BackgroundTransferService.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/BackgroundURLSession.h"
#include "platform/net/CurlDownload.h"
#include "platform/net/URLError.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/SystemEvents.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// The service's downloads are bounded like every other transfer.
constexpr std::int64_t kMaxBackgroundDownloadBytes = 64LL * 1024 * 1024;

fs::path folderOf(const std::string& identifier) { return Sandbox::backgroundTransfers() / identifier; }
fs::path stateFileOf(const std::string& identifier) { return folderOf(identifier) / "tasks.json"; }

const char* stateName(int state) {
  switch (state) {
    case 0: return "suspended";
    case 1: return "running";
    default: return "finished";
  }
}

Json responseJson(const URLResponse& r) {
  Json j = {{"url", r.url.absoluteString()}, {"mimeType", r.mimeType}, {"expectedContentLength", r.expectedContentLength}};
  if (r.statusCode) j["status"] = *r.statusCode;
  return j;
}

std::optional<URLResponse> responseFrom(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto url = URL::parse(j.value("url", ""));
  if (!url) return std::nullopt;
  URLResponse r{*url, std::nullopt, j.value("mimeType", ""), j.value("expectedContentLength", std::int64_t{-1}), {}};
  if (j.contains("status") && j["status"].is_number_integer()) r.statusCode = j["status"].get<int>();
  return r;
}

}  // namespace

BackgroundTransferService& BackgroundTransferService::shared() {
  static BackgroundTransferService* service = new BackgroundTransferService;
  return *service;
}

BackgroundTransferService::Identifier& BackgroundTransferService::identifierLocked(const std::string& name) {
  Identifier& entry = identifiers_[name];
  if (entry.loaded) return entry;
  entry.loaded = true;
  const auto text = FileManager::readFile(stateFileOf(name));
  const auto state = text ? parseJson(*text) : std::nullopt;
  // Members are looked up with find: a missing key of a const value is no
  // null but undefined behaviour.
  if (!state || !state->is_object()) return entry;
  const auto tasks = state->find("tasks");
  if (tasks == state->end() || !tasks->is_array()) return entry;
  if (const auto next = state->find("nextId"); next != state->end() && next->is_number_unsigned()) {
    entry.nextId = std::max<std::uint64_t>(1, next->get<std::uint64_t>());
  }
  for (const auto& t : *tasks) {
    if (!t.is_object()) continue;
    const auto id = t.find("id");
    if (id == t.end() || !id->is_number_unsigned()) continue;
    Record r;
    r.id = id->get<std::uint64_t>();
    try {
      r.url = t.value("url", "");
      r.description = t.value("description", "");
      const std::string s = t.value("state", "");
      r.state = s == "finished"  ? Record::State::Finished
                : s == "running" ? Record::State::Running
                                 : Record::State::Suspended;
      if (t.contains("response")) r.response = responseFrom(t["response"]);
      if (t.contains("error") && t["error"].is_object()) {
        r.error = Error{t["error"].value("domain", ""), t["error"].value("code", std::int64_t{0}),
                        t["error"].value("description", "")};
      }
      if (t.contains("file") && t["file"].is_string()) r.file = folderOf(name) / t["file"].get<std::string>();
    } catch (const Json::exception&) {
      continue;  // a member of another type: the task cannot be read
    }
    entry.nextId = std::max(entry.nextId, r.id + 1);
    entry.records[r.id] = std::move(r);
  }
  // Transfers that an earlier process left running go on: the service, not
  // the app, performs them. Paused, they wait like every other transfer:
  // a process that ends at once must not consume a task it cannot finish.
  if (paused_) return entry;
  for (auto& [id, r] : entry.records) {
    if (r.state == Record::State::Running && !r.performing) {
      r.performing = true;
      ++performingCount_;
      std::thread([this, name, id = id] { perform(name, id); }).detach();
    }
  }
  return entry;
}

void BackgroundTransferService::saveLocked(const std::string& name) {
  Json tasks = Json::array();
  const Identifier& entry = identifierLocked(name);
  for (const auto& [id, r] : entry.records) {
    Json t = {{"id", id}, {"url", r.url}, {"description", r.description}, {"state", stateName(static_cast<int>(r.state))}};
    if (r.response) t["response"] = responseJson(*r.response);
    if (r.error) t["error"] = {{"domain", r.error->domain}, {"code", r.error->code}, {"description", r.error->description}};
    if (r.file) t["file"] = r.file->filename().string();
    tasks.push_back(std::move(t));
  }
  FileManager::writeAtomically(stateFileOf(name), writeJson(Json{{"tasks", tasks}, {"nextId", entry.nextId}}));
}

std::uint64_t BackgroundTransferService::createTask(const std::string& identifier, const URL& url) {
  MutexLock lock(mutex_);
  auto& entry = identifierLocked(identifier);
  const std::uint64_t id = entry.nextId++;
  Record r;
  r.id = id;
  r.url = url.absoluteString();
  entry.records[id] = std::move(r);
  saveLocked(identifier);
  return id;
}

void BackgroundTransferService::setDescription(const std::string& identifier, std::uint64_t id,
                                               const std::string& description) {
  MutexLock lock(mutex_);
  auto& entry = identifierLocked(identifier);
  if (auto it = entry.records.find(id); it != entry.records.end()) {
    it->second.description = description;
    saveLocked(identifier);
  }
}

void BackgroundTransferService::resume(const std::string& identifier, std::uint64_t id) {
  MutexLock lock(mutex_);
  auto& entry = identifierLocked(identifier);
  auto it = entry.records.find(id);
  if (it == entry.records.end() || it->second.state != Record::State::Suspended) return;
  it->second.state = Record::State::Running;
  // On disk before the transfer starts, so that a process that ends now
  // leaves the task to the next one.
  saveLocked(identifier);
  if (paused_) return;
  it->second.performing = true;
  ++performingCount_;
  std::thread([this, identifier, id] { perform(identifier, id); }).detach();
}

void BackgroundTransferService::perform(const std::string& identifier, std::uint64_t id) {
  std::string urlText;
  double request = 0, resource = 0;
  {
    MutexLock lock(mutex_);
    auto& entry = identifierLocked(identifier);
    auto it = entry.records.find(id);
    if (it == entry.records.end()) {
      --performingCount_;
      performed_.notify_all();
      return;
    }
    urlText = it->second.url;
    request = requestTimeout_;
    resource = resourceTimeout_;
  }
  std::optional<URLResponse> response;
  std::optional<Error> error;
  const fs::path file = folderOf(identifier) / ("task-" + std::to_string(id) + ".download");
  FileManager::createDirectories(folderOf(identifier));
  auto url = URL::parse(urlText);
  const int fd = url ? ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600) : -1;
  if (!url) {
    error = makeURLError(URLErrorCode::BadURL);
  } else if (fd < 0) {
    error = makeURLError(URLErrorCode::Unknown, "cannot create the downloaded file");
  } else {
    URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = request;
    configuration.timeoutIntervalForResource = resource;
    configuration.maximumResponseBytes = kMaxBackgroundDownloadBytes;
    std::atomic<bool> cancelled{false};
    auto result = performDownload(URLRequest(*url), configuration, cancelled, fd);
    ::fsync(fd);
    ::close(fd);
    response = std::move(result.response);
    error = std::move(result.error);
  }
  if (error) ::unlink(file.c_str());

  std::shared_ptr<BackgroundURLSession> session;
  {
    MutexLock lock(mutex_);
    auto& entry = identifierLocked(identifier);
    auto it = entry.records.find(id);
    if (it != entry.records.end()) {
      it->second.state = Record::State::Finished;
      it->second.response = response;
      it->second.error = error;
      if (!error) it->second.file = file;
      it->second.performing = false;
      saveLocked(identifier);
      session = entry.session.lock();
      if (session) it->second.delivering = true;
    }
  }
  if (session) {
    // Posted before the transfer counts as ended, so that whoever waited for
    // the transfers finds the delivery queued.
    session->delegateQueue()->post([this, session, identifier, id] {
      if (auto record = recordOf(identifier, id)) {
        BackgroundDownloadTask task(identifier, id);
        if (record->response && record->file) session->delegate_->didFinishDownloading(task, *record->file);
        session->delegate_->didComplete(task, record->error);
      }
      forget(identifier, id);
    });
  }
  MutexLock lock(mutex_);
  --performingCount_;
  performed_.notify_all();
}

void BackgroundTransferService::deliverWaiting(const std::string& identifier) {
  std::shared_ptr<BackgroundURLSession> session;
  std::vector<std::uint64_t> ids;
  {
    MutexLock lock(mutex_);
    auto& entry = identifierLocked(identifier);
    session = entry.session.lock();
    if (!session) return;
    for (auto& [id, r] : entry.records) {
      if (r.state == Record::State::Finished && !r.delivering) {
        r.delivering = true;
        ids.push_back(id);
      }
    }
  }
  if (ids.empty()) return;
  session->delegateQueue()->post([this, session, identifier, ids] {
    for (const auto id : ids) {
      if (auto record = recordOf(identifier, id)) {
        BackgroundDownloadTask task(identifier, id);
        if (record->response && record->file) session->delegate_->didFinishDownloading(task, *record->file);
        session->delegate_->didComplete(task, record->error);
      }
      forget(identifier, id);
    }
    session->delegate_->didFinishEvents();
  });
}

std::optional<BackgroundTransferService::Record> BackgroundTransferService::recordOf(const std::string& identifier,
                                                                                    std::uint64_t id) {
  MutexLock lock(mutex_);
  auto& entry = identifierLocked(identifier);
  auto it = entry.records.find(id);
  if (it == entry.records.end()) return std::nullopt;
  return it->second;
}

std::vector<BackgroundTransferService::Record> BackgroundTransferService::pendingRecords(const std::string& identifier) {
  MutexLock lock(mutex_);
  std::vector<Record> list;
  for (const auto& [id, r] : identifierLocked(identifier).records) list.push_back(r);
  return list;
}

void BackgroundTransferService::forget(const std::string& identifier, std::uint64_t id) {
  MutexLock lock(mutex_);
  auto& entry = identifierLocked(identifier);
  auto it = entry.records.find(id);
  if (it == entry.records.end()) return;
  if (it->second.file) FileManager::removeFile(*it->second.file);
  entry.records.erase(it);
  saveLocked(identifier);
}

void BackgroundTransferService::attach(const std::string& identifier,
                                       const std::shared_ptr<BackgroundURLSession>& session) {
  {
    MutexLock lock(mutex_);
    identifierLocked(identifier).session = session;
  }
  // The system hands over waiting events once the launch callbacks of this
  // turn of the main queue have returned.
  MainQueue::shared().post([this, identifier] { deliverWaiting(identifier); });
}

void BackgroundTransferService::setTransfersPaused(bool paused) {
  MutexLock lock(mutex_);
  paused_ = paused;
}

void BackgroundTransferService::performPendingTransfers() {
  std::vector<std::pair<std::string, std::uint64_t>> held;
  {
    MutexLock lock(mutex_);
    paused_ = false;
    for (auto& [name, entry] : identifiers_) {
      for (auto& [id, r] : entry.records) {
        if (r.state == Record::State::Running && !r.performing) {
          r.performing = true;
          ++performingCount_;
          held.emplace_back(name, id);
        }
      }
    }
  }
  for (const auto& [name, id] : held) std::thread([this, name = name, id = id] { perform(name, id); }).detach();
  std::error_code ec;
  for (const auto& dir : fs::directory_iterator(Sandbox::backgroundTransfers(), ec)) {
    if (!dir.is_directory(ec)) continue;
    MutexLock lock(mutex_);
    identifierLocked(dir.path().filename().string());
  }
  // Each transfer is bounded by its time-outs.
  MutexLock lock(mutex_);
  while (performingCount_ > 0) performed_.wait(lock);
}

std::vector<std::string> BackgroundTransferService::identifiersWithWaitingEvents() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& dir : fs::directory_iterator(Sandbox::backgroundTransfers(), ec)) {
    if (!dir.is_directory(ec)) continue;
    const std::string name = dir.path().filename().string();
    MutexLock lock(mutex_);
    for (const auto& [id, r] : identifierLocked(name).records) {
      if (r.state == Record::State::Finished && !r.delivering) {
        names.push_back(name);
        break;
      }
    }
  }
  return names;
}

void BackgroundTransferService::deliverEventsToApplication(const std::string& identifier,
                                                           std::function<void()> onCompleted) {
  assertMainThread();
  auto delegate = SystemEvents::delegate();
  if (!delegate) return;
  delegate->handleEventsForBackgroundURLSession(Application::shared(), identifier, [this, identifier, onCompleted] {
    {
      MutexLock lock(mutex_);
      ++identifiers_[identifier].completionCalls;
    }
    if (onCompleted) onCompleted();
  });
}

std::int64_t BackgroundTransferService::completionHandlerCalls(const std::string& identifier) {
  MutexLock lock(mutex_);
  auto it = identifiers_.find(identifier);
  return it == identifiers_.end() ? 0 : it->second.completionCalls;
}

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

}  // namespace platform
