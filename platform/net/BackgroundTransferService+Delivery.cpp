// Delivery: finished transfers handed to the session's delegate in parts,
// each part forgotten once what the delegate stored of it is written, and
// the system's events for a session handed to the app.
#include <algorithm>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/log/LogSink.h"
#include "platform/net/BackgroundTransferService.h"
#include "platform/net/BackgroundURLSession.h"
#include "platform/net/URLError.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/SystemEvents.h"

namespace platform {
namespace {

Error leftNoFileError() { return makeURLError(URLErrorCode::Unknown, "the transfer left no file"); }

// An eighth of what is left, within the bounds: the task file, written
// whole at each part, is then written O(log N) times for up to 32,768 tasks
// (40 times at that size), and once more per 4,096 tasks beyond.
std::size_t deliveryPartSize(std::size_t left) {
  return std::clamp(left / 8, kDeliveryPartMinTasks, kDeliveryPartMaxTasks);
}

}  // namespace

void BackgroundTransferService::deliver(const std::string& identifier,
                                        const std::shared_ptr<BackgroundURLSession>& session,
                                        std::vector<std::uint64_t> ids, Batch batch) {
  std::size_t held = 0;
  {
    MutexLock lock(mutex_);
    held = entryLocked(identifier).records.size();
  }
  // Each part is its own turn of the delegate queue, so a process that ends
  // between two has forgotten all it delivered.
  for (std::size_t begin = 0; begin < ids.size();) {
    const std::size_t size = std::min(deliveryPartSize(held), ids.size() - begin);
    std::vector<std::uint64_t> part(ids.begin() + static_cast<std::ptrdiff_t>(begin),
                                    ids.begin() + static_cast<std::ptrdiff_t>(begin + size));
    begin += size;
    held -= std::min(held, size);
    const bool last = begin == ids.size();
    session->delegateQueue()->post([this, session, identifier, part = std::move(part), last, batch] {
      deliverPart(identifier, session, part);
      if (last && batch == Batch::BackgroundEvents) session->delegate_->didFinishEvents();
    });
  }
}

void BackgroundTransferService::deliverPart(const std::string& identifier,
                                            const std::shared_ptr<BackgroundURLSession>& session,
                                            const std::vector<std::uint64_t>& ids) {
  // What the delegate stores of the part reaches the defaults in one write,
  // before the part is forgotten; also when a delegate throws.
  struct PartEnd {
    BackgroundTransferService* service;
    const std::string& identifier;
    const std::vector<std::uint64_t>& ids;
    UserDefaults::WriteBatch defaults;
    ~PartEnd() {
      if (auto error = defaults.commit()) {
        systemLog("BackgroundTransferService: kept " + std::to_string(ids.size()) + " delivered tasks of " + identifier +
                  " for the next launch: " + error->description);
        return;
      }
      service->forget(identifier, ids);
    }
  } end{this, identifier, ids, {}};
  for (const auto id : ids) {
    auto record = recordOf(identifier, id);
    if (!record) continue;
    BackgroundDownloadTask task(identifier, id);
    std::optional<Error> error = record->error;
    // The file is looked at again: it may have changed since it was stored.
    const bool hasFile = record->file && FileManager::isRegularFile(*record->file);
    if (!error && record->response && hasFile) {
      session->delegate_->didFinishDownloading(task, *record->file);
      FileManager::removeFile(*record->file);
    } else if (!error) {
      error = leftNoFileError();
    }
    session->delegate_->didComplete(task, error);
  }
}

void BackgroundTransferService::deliverWaiting(const std::string& identifier) {
  ensureLoaded(identifier);
  std::shared_ptr<BackgroundURLSession> session;
  std::vector<std::uint64_t> ids;
  {
    MutexLock lock(mutex_);
    auto& entry = entryLocked(identifier);
    session = entry.session.lock();
    if (!session) return;
    for (auto& [id, r] : entry.records) {
      if (r.state == Record::State::Finished && !r.delivering) {
        r.delivering = true;
        ids.push_back(id);
      }
    }
  }
  if (!ids.empty()) deliver(identifier, session, std::move(ids), Batch::BackgroundEvents);
}

std::vector<std::string> BackgroundTransferService::identifiersWithWaitingEvents() {
  std::vector<std::string> names;
  for (const auto& identifier : BackgroundTaskStore::storedIdentifiers()) {
    ensureLoaded(identifier);
    MutexLock lock(mutex_);
    for (const auto& [id, r] : entryLocked(identifier).records) {
      if (r.state == Record::State::Finished && !r.delivering) {
        names.push_back(identifier);
        break;
      }
    }
  }
  return names;
}

void BackgroundTransferService::deliverEventsToApplication(const std::string& identifier,
                                                           std::function<void()> onCompleted) {
  CHECK_ON_MAIN_THREAD();
  auto delegate = SystemEvents::delegate();
  if (!delegate) return;
  delegate->handleEventsForBackgroundURLSession(Application::shared(), identifier, [this, identifier, onCompleted] {
    {
      MutexLock lock(mutex_);
      ++completionCalls_[identifier];
    }
    if (onCompleted) onCompleted();
  });
}

std::int64_t BackgroundTransferService::completionHandlerCalls(const std::string& identifier) {
  MutexLock lock(mutex_);
  auto it = completionCalls_.find(identifier);
  return it == completionCalls_.end() ? 0 : it->second;
}

}  // namespace platform
