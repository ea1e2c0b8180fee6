#include "platform/net/BackgroundTaskStore.h"

#include <cmath>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"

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

}  // namespace

fs::path BackgroundTaskStore::folderOf(const std::string& identifier) {
  return Sandbox::backgroundTransfers() / identifier;
}

bool BackgroundTaskStore::isOwnFolder(const std::string& identifier) {
  // The identifier comes from the app's bundle, which a planted sandbox
  // names: only a plain name stays inside the transfers folder.
  if (!isPlainName(identifier)) return false;
  std::error_code ec;
  const auto type = fs::symlink_status(folderOf(identifier), ec).type();
  return type == fs::file_type::directory || type == fs::file_type::not_found;
}

fs::path BackgroundTaskStore::downloadFileOf(const std::string& identifier, std::uint64_t id) {
  return folderOf(identifier) / ("task-" + std::to_string(id) + ".download");
}

std::vector<std::string> BackgroundTaskStore::storedIdentifiers() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& dir : fs::directory_iterator(Sandbox::backgroundTransfers(), ec)) {
    if (dir.symlink_status(ec).type() == fs::file_type::directory) names.push_back(dir.path().filename().string());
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
  StoredBackgroundTasks stored;
  if (!isOwnFolder(identifier)) return stored;
  const auto text = FileManager::readFile(folderOf(identifier) / kTaskFileName);
  const auto state = text ? parseJson(*text) : std::nullopt;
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

void BackgroundTaskStore::save(const std::string& identifier, BackgroundTaskSnapshot snapshot) {
  const std::uint64_t generation = snapshot.generation;
  MutexLock lock(mutex_);
  File& file = files_[identifier];
  if (generation <= file.newest) {
    // A newer state is on disk or on its way; wait for it as for our own.
    while (file.written < generation) written_.wait(lock);
    return;
  }
  file.newest = generation;
  file.waiting = std::move(snapshot);
  if (file.writing) {
    while (file.written < generation) written_.wait(lock);
    return;
  }
  file.writing = true;
  while (file.waiting) {
    BackgroundTaskSnapshot next = std::move(*file.waiting);
    file.waiting.reset();
    lock.unlock();
    const std::string text = encode(next);
    // A state the next read would refuse is not written: the one on disk
    // stays, and a later, smaller state goes in its place.
    if (text.size() <= kMaxReadFileBytes && isOwnFolder(identifier)) {
      FileManager::createDirectories(folderOf(identifier));
      FileManager::writeAtomically(folderOf(identifier) / kTaskFileName, text);
    }
    lock.lock();
    file.written = next.generation;
    written_.notify_all();
  }
  file.writing = false;
}

}  // namespace platform
