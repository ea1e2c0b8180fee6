#pragma once
// The background transfer service: the system's side of background URL
// sessions. It keeps every task of a background session (URL, description,
// state and, once finished, the response and the downloaded file) in the
// sandbox, under the session's identifier, and performs the transfers on
// its own threads, not on the app's queues (so they are not the app's work:
// settling the app does not wait for them; performPendingTransfers does),
// and the tasks outlive the app's process: a session made with the same identifier in a later process lists
// the tasks that are still pending and receives the results that finished
// meanwhile.
//
// Delivery: a result that finishes while a session of its identifier exists
// in the process goes straight to that session's delegate, on its serial
// delegate queue: didFinishDownloading (for an HTTP reply, with the file,
// which is deleted when the call returns), then didComplete. Results that
// finished while no such session existed wait; they are handed to the next
// session of that identifier as one batch of background events, after the
// main queue's next turn (so the launch callbacks come first), and the batch
// ends with didFinishEvents. When results wait and the app is not running,
// the next launch is a background launch that calls the application
// delegate's handleEventsForBackgroundURLSession (deliverEventsToApplication);
// the service counts the calls of the completion handler it passes.
//
// Every member is safe from any thread unless it says otherwise.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <condition_variable>

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/locking/Mutex.h"
#include "platform/net/URLResponse.h"

namespace platform {

class BackgroundURLSession;

class BackgroundTransferService {
public:
  static BackgroundTransferService& shared();

  // The system lets pending transfers run while the app is not running:
  // performs every task of every identifier that is still pending and
  // returns when all have ended. Call before the app's launch.
  void performPendingTransfers() EXCLUDES(mutex_);
  // Identifiers with finished results that no session has received yet.
  std::vector<std::string> identifiersWithWaitingEvents() EXCLUDES(mutex_);
  // Main thread: hands the application delegate the background events of
  // `identifier`, with a completion handler that the service counts.
  void deliverEventsToApplication(const std::string& identifier, std::function<void()> onCompleted = nullptr);
  std::int64_t completionHandlerCalls(const std::string& identifier) EXCLUDES(mutex_);

  // The URLs of the tasks of `identifier` that no session has received yet.
  std::vector<std::string> taskURLs(const std::string& identifier) EXCLUDES(mutex_);

  // Paused, the service keeps resumed tasks, and the tasks an earlier process
  // left running, pending without starting them (a device without network);
  // performPendingTransfers and a later process start them. For a test's earlier run of the app, which must end before
  // its transfer does.
  void setTransfersPaused(bool paused) EXCLUDES(mutex_);

  // Time-outs of every background transfer, in seconds (tests shorten them).
  void setTimeouts(double request, double resource) EXCLUDES(mutex_);

private:
  friend class BackgroundURLSession;
  friend class BackgroundDownloadTask;

  struct Record {
    std::uint64_t id = 0;
    std::string url;
    std::string description;
    enum class State { Suspended, Running, Finished } state = State::Suspended;
    std::optional<URLResponse> response;
    std::optional<Error> error;
    std::optional<std::filesystem::path> file;
    bool performing = false;  // in this process
    bool delivering = false;  // handed to a session, not yet forgotten
  };
  struct Identifier {
    bool loaded = false;
    std::map<std::uint64_t, Record> records;
    // Never reused, across processes too: a task object of a forgotten task
    // must not come to name a new one.
    std::uint64_t nextId = 1;
    std::weak_ptr<BackgroundURLSession> session;
    std::int64_t completionCalls = 0;
  };

  BackgroundTransferService() = default;
  Identifier& identifierLocked(const std::string& name) REQUIRES(mutex_);
  void saveLocked(const std::string& name) REQUIRES(mutex_);
  std::uint64_t createTask(const std::string& identifier, const URL& url) EXCLUDES(mutex_);
  void setDescription(const std::string& identifier, std::uint64_t id, const std::string& description) EXCLUDES(mutex_);
  void resume(const std::string& identifier, std::uint64_t id) EXCLUDES(mutex_);
  void attach(const std::string& identifier, const std::shared_ptr<BackgroundURLSession>& session) EXCLUDES(mutex_);
  void perform(const std::string& identifier, std::uint64_t id) EXCLUDES(mutex_);
  void finished(const std::string& identifier, std::uint64_t id) EXCLUDES(mutex_);
  void deliverWaiting(const std::string& identifier) EXCLUDES(mutex_);
  std::optional<Record> recordOf(const std::string& identifier, std::uint64_t id) EXCLUDES(mutex_);
  std::vector<Record> pendingRecords(const std::string& identifier) EXCLUDES(mutex_);
  void forget(const std::string& identifier, std::uint64_t id) EXCLUDES(mutex_);

  Mutex mutex_;
  std::condition_variable_any performed_;
  std::int64_t performingCount_ GUARDED_BY(mutex_) = 0;
  std::map<std::string, Identifier> identifiers_ GUARDED_BY(mutex_);
  bool paused_ GUARDED_BY(mutex_) = false;
  double requestTimeout_ GUARDED_BY(mutex_) = 60.0;
  double resourceTimeout_ GUARDED_BY(mutex_) = 7.0 * 24 * 3600;
};

}  // namespace platform
