#include "platform/net/BackgroundTaskStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SandboxFileAccess.h"
#include "platform/log/LogSink.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

constexpr const char* kTaskFileName = "tasks.json";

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
  if (const auto status = j.find("status"); status != j.end() && status->is_number_integer()) {
    r.statusCode = status->get<int>();
  }
  return r;
}

std::optional<double> secondsFrom(const Json& task, const char* key) {
  const auto it = task.find(key);
  if (it == task.end() || !it->is_number()) return std::nullopt;
  const double seconds = it->get<double>();
  if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
  return seconds;
}

bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Members are looked up with find: a missing key of a const value is no
// null but undefined behaviour. A member of another type throws, and the
// caller skips the task.
std::optional<BackgroundTaskRecord> recordFrom(const std::string& identifier, const Json& t) {
  if (!t.is_object()) return std::nullopt;
  const auto id = t.find("id");
  if (id == t.end() || !id->is_number_unsigned()) return std::nullopt;
  BackgroundTaskRecord r;
  r.id = id->get<std::uint64_t>();
  r.url = t.value("url", "");
  r.description = t.value("description", "");
  r.state = stateFromName(t.value("state", ""));
  r.requestTimeout = secondsFrom(t, "requestTimeout");
  r.resourceTimeout = secondsFrom(t, "resourceTimeout");
  if (const auto bytes = t.find("maximumResponseBytes");
      bytes != t.end() && bytes->is_number_integer() && bytes->get<std::int64_t>() > 0) {
    r.maximumResponseBytes = bytes->get<std::int64_t>();
  }
  if (const auto response = t.find("response"); response != t.end()) r.response = responseFrom(*response);
  if (const auto error = t.find("error"); error != t.end() && error->is_object()) {
    r.error = Error{error->value("domain", ""), error->value("code", std::int64_t{0}), error->value("description", "")};
  }
  if (const auto file = t.find("file"); file != t.end() && file->is_string()) {
    r.file = BackgroundTaskStore::taskFile(identifier, file->get<std::string>());
  }
  return r;
}

std::string encode(const BackgroundTaskSnapshot& snapshot) {
  Json tasks = Json::array();
  for (const auto& r : snapshot.records) {
    Json t = {{"id", r.id}, {"url", r.url}, {"description", r.description}, {"state", stateName(r.state)}};
    if (r.requestTimeout) t["requestTimeout"] = *r.requestTimeout;
    if (r.resourceTimeout) t["resourceTimeout"] = *r.resourceTimeout;
    if (r.maximumResponseBytes) t["maximumResponseBytes"] = *r.maximumResponseBytes;
    if (r.response) t["response"] = responseJson(*r.response);
    if (r.error) t["error"] = {{"domain", r.error->domain}, {"code", r.error->code}, {"description", r.error->description}};
    if (r.file) t["file"] = r.file->filename().string();
    tasks.push_back(std::move(t));
  }
  return writeJson(Json{{"tasks", std::move(tasks)}, {"nextId", snapshot.nextId}});
}


void logUnread(const std::string& identifier, int error) {
  systemLog("cannot read " + BackgroundTaskStore::tasksFileOf(identifier).string() + ": " +
            std::strerror(error));
}

StoredBackgroundTasks decode(const std::string& identifier, const FileRead& read) {
  StoredBackgroundTasks stored;
  const auto state = read.bytes ? parseJson(*read.bytes) : std::nullopt;
  if (!state || !state->is_object()) return stored;
  const auto tasks = state->find("tasks");
  if (tasks == state->end() || !tasks->is_array()) return stored;
  if (const auto next = state->find("nextId"); next != state->end() && next->is_number_unsigned()) {
    stored.nextId = next->get<std::uint64_t>();
  }
  for (const auto& t : *tasks) {
    std::optional<BackgroundTaskRecord> r;
    try {
      r = recordFrom(identifier, t);
    } catch (const Json::exception&) {
      continue;  // a member of another type: the task cannot be read
    }
    if (!r) continue;
    // Past the highest id, unless that is the last id there is: allocation
    // then goes round and skips the ids in use.
    if (r->id != UINT64_MAX) stored.nextId = std::max(stored.nextId, r->id + 1);
    stored.records[r->id] = std::move(*r);
  }
  return stored;
}

}  // namespace

fs::path BackgroundTaskStore::folderOf(const std::string& identifier) {
  return Sandbox::backgroundTransfers() / identifier;
}

fs::path BackgroundTaskStore::tasksFileOf(const std::string& identifier) { return folderOf(identifier) / kTaskFileName; }

bool BackgroundTaskStore::isOwnFolder(const std::string& identifier) {
  // The identifier comes from the app's bundle, which a planted sandbox
  // names: only a plain name stays inside the transfers folder.
  if (!isPlainName(identifier)) return false;
  const FileStatus status = SandboxFileAccess::status(folderOf(identifier));
  return status.error == 0 && (status.kind == FileKind::Folder || status.kind == FileKind::Missing);
}

fs::path BackgroundTaskStore::downloadFileOf(const std::string& identifier, std::uint64_t id) {
  return folderOf(identifier) / ("task-" + std::to_string(id) + ".download");
}

std::vector<std::string> BackgroundTaskStore::storedIdentifiers() {
  std::vector<std::string> names;
  std::vector<FolderEntry> entries;
  SandboxFileAccess::list(Sandbox::backgroundTransfers(), entries);
  for (const auto& entry : entries) {
    if (entry.kind == FileKind::Folder) names.push_back(entry.name);
  }
  return names;
}

std::optional<fs::path> BackgroundTaskStore::taskFile(const std::string& identifier, const std::string& name) {
  if (!isPlainName(name) || name == kTaskFileName) return std::nullopt;
  fs::path path = folderOf(identifier) / name;
  if (!FileManager::isRegularFile(path)) return std::nullopt;
  return path;
}

StoredBackgroundTasks BackgroundTaskStore::load(const std::string& identifier) {
  if (!isPlainName(identifier)) return {};
  // A folder that cannot even be looked at may hold a task file.
  const FileStatus folder = SandboxFileAccess::status(folderOf(identifier));
  if (folder.error == 0 && folder.kind != FileKind::Folder && folder.kind != FileKind::Missing) return {};
  const FileRead read = folder.error != 0 ? FileRead{std::nullopt, folder.error}
                                          : FileManager::read(tasksFileOf(identifier));
  {
    MutexLock lock(mutex_);
    files_[identifier].unread = read.failed();
  }
  if (read.failed()) logUnread(identifier, read.error);
  return decode(identifier, read);
}

bool BackgroundTaskStore::save(const std::string& identifier, BackgroundTaskSnapshot snapshot) {
  const std::uint64_t generation = snapshot.generation;
  MutexLock lock(mutex_);
  File& file = files_[identifier];
  if (generation <= file.newest) {
    // A newer state is on disk or on its way; wait for it as for our own.
    while (file.written < generation) written_.wait(lock);
    return file.stored;
  }
  file.newest = generation;
  file.waiting = std::move(snapshot);
  if (file.writing) {
    while (file.written < generation) written_.wait(lock);
    return file.stored;
  }
  file.writing = true;
  while (file.waiting) {
    BackgroundTaskSnapshot next = std::move(*file.waiting);
    file.waiting.reset();
    bool unread = file.unread;
    lock.unlock();
    if (unread) {
      // Read again before anything replaces the file.
      const FileRead read = FileManager::read(tasksFileOf(identifier));
      unread = read.failed();
      if (unread) {
        logUnread(identifier, read.error);
      } else {
        StoredBackgroundTasks stored = decode(identifier, read);
        lock.lock();
        file.recovered = std::move(stored);
        lock.unlock();
      }
    }
    lock.lock();
    // The tasks of a file read late stay in every state written from now
    // on: this process never took them up, the next one does.
    if (!file.recovered.records.empty() || file.recovered.nextId > 1) {
      next.nextId = std::max(next.nextId, file.recovered.nextId);
      const auto& recovered = file.recovered.records;
      std::erase_if(next.records, [&recovered](const BackgroundTaskRecord& r) { return recovered.count(r.id) != 0; });
      for (const auto& [id, r] : recovered) next.records.push_back(r);
    }
    lock.unlock();
    const std::string text = encode(next);
    // A state the next read would refuse is not written: the one on disk
    // stays, and a later, smaller state goes in its place.
    bool stored = false;
    if (!unread && text.size() <= kMaxReadFileBytes && isOwnFolder(identifier)) {
      FileManager::createDirectories(folderOf(identifier));
      stored = FileManager::writeAtomically(tasksFileOf(identifier), text);
    }
    lock.lock();
    file.unread = unread;
    file.written = next.generation;
    file.stored = stored;
    written_.notify_all();
  }
  file.writing = false;
  return file.stored;
}

}  // namespace platform
