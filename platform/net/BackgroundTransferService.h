#pragma once
// The background transfer service: the system's side of background URL
// sessions. It keeps every task of a background session (URL, description,
// state, the time-outs it was made with and, once finished, the response and
// the downloaded file) in the sandbox, under the session's identifier (see
// BackgroundTaskStore.h), and performs the transfers on threads of its own
// (BackgroundTransferThreads.h), not on the app's queues: they are not the
// app's work, so settling the app does not wait for them. The tasks outlive
// the app's process: a session made with the same identifier in a later
// process lists the tasks that are still pending and receives the results
// that finished meanwhile.
//
// Delivery, one path for all: results go to the session's delegate on its
// serial delegate queue, each as didFinishDownloading (for an HTTP reply with
// a file, which is deleted when the call returns) then didComplete; a result
// without a file, or whose file is no longer a regular file of the task
// folder, completes with an error instead. A result that finishes while a
// session of its identifier exists in the process goes to it at once.
// Results that finished while no such session existed wait; they are handed
// to the next session of that identifier as one batch of background events,
// after the main queue's next turn (so the launch callbacks come first),
// ending with didFinishEvents. When results wait and the app is not running,
// the next launch is a background launch that calls the application
// delegate's handleEventsForBackgroundURLSession (deliverEventsToApplication);
// the service counts the calls of the completion handler it passes.
// A batch is delivered in parts, each one turn of the delegate queue of an
// eighth of what is left, kept between kDeliveryPartMinTasks and
// kDeliveryPartMaxTasks tasks: during a part the user defaults are held in
// one write batch, written once at the part's end, and then the part's tasks
// are forgotten with one write of the task file. So delivering N results
// costs O(log N) writes of each up to 32,768 results, one more per 4,096
// beyond, and a process that ends between parts is given none of what it
// was given before. When the defaults cannot be written the
// part's tasks are kept, for the next process, rather than lose what they
// gave the app.
//
// Transfers run on a fixed set of threads (BackgroundTransferThreads.h), at
// most the session configuration's httpMaximumConnectionsPerHost at once per
// host of a session (kDefaultMaximumConnectionsPerHost for the tasks of a
// session not made yet in this process); the others wait in the order they
// were resumed.
//
// A launch waits for no transfer: resumeEarlierTransfers() lets the
// transfers an earlier process left running go on and returns at once; each
// result reaches the app whenever it finishes. Every lock is held only
// around the service's own state, never while a file is read or written, a
// transfer runs or a delegate is called.
//
// Every member is safe from any thread unless it says otherwise.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/Shutdown.h"
#include "platform/dispatch/ThreadRestriction.h"
#include "platform/locking/Mutex.h"
#include "platform/net/BackgroundTaskRecord.h"
#include "platform/net/BackgroundTaskStore.h"
#include "platform/net/BackgroundTransferThreads.h"
#include "platform/net/BackgroundURLSession.h"
#include "platform/net/CurlDownload.h"

namespace platform {

inline constexpr std::size_t kDeliveryPartMinTasks = 64;
inline constexpr std::size_t kDeliveryPartMaxTasks = 4096;

class BackgroundTransferService {
public:
  // Kept for the process (leaked on purpose); shutdown() ends its threads.
  static BackgroundTransferService& shared();

  // At a launch: takes up the tasks of every identifier in the sandbox.
  // Transfers an earlier process left running go on in the service's
  // threads, bounded by the time-outs they were made with; returns at once.
  void resumeEarlierTransfers() EXCLUDES(mutex_);
  // The system lets pending transfers run while the app is not running:
  // starts every task that is still pending (also those held while paused)
  // and returns when all have ended, each bounded by its time-outs.
  void performPendingTransfers() EXCLUDES(mutex_);
  // Waits at most `bound` of real time for the running transfers to end;
  // tells whether they all have.
  bool waitForTransfers(std::chrono::milliseconds bound) EXCLUDES(mutex_);
  // Identifiers with finished results that no session has received yet.
  std::vector<std::string> identifiersWithWaitingEvents() EXCLUDES(mutex_);
  // Main thread only. Hands the application delegate the background events of
  // `identifier`, with a completion handler that the service counts.
  MAIN_THREAD_ONLY void deliverEventsToApplication(const std::string& identifier, std::function<void()> onCompleted = nullptr);
  std::int64_t completionHandlerCalls(const std::string& identifier) EXCLUDES(mutex_);

  // The URLs of the tasks of `identifier` that no session has received yet.
  std::vector<std::string> taskURLs(const std::string& identifier) EXCLUDES(mutex_);

  // Paused, the service keeps resumed tasks, and the tasks an earlier process
  // left running, pending without starting them (a device without network);
  // performPendingTransfers and a later process start them. For a test's
  // earlier run of the app, which must end before its transfer does.
  void setTransfersPaused(bool paused) EXCLUDES(mutex_);

  // Time-outs of the background transfers made from now on, in seconds
  // (tests shorten them); each task keeps those it was made with.
  void setTimeouts(double request, double resource) EXCLUDES(mutex_);

  // Where the process ends: cancels the running transfers and joins their
  // threads. What they had not finished stays pending in the sandbox for the
  // next process, as after a reboot. Afterwards the service starts no
  // transfer. Not from a delegate queue of a session; a second call does
  // nothing more. It is also a step of the platform's shutdown; the runner
  // calls it earlier, before its last settle, so that what finished
  // meanwhile is still delivered.
  void shutdown();

  // Tests: performs every transfer from now on in place of the HTTP download.
  using Transfer = std::function<DownloadTransferResult(const URLRequest&, const URLSessionConfiguration&,
                                                        const std::atomic<bool>& cancelled, int fd)>;
  void setTransferForTesting(Transfer transfer) EXCLUDES(mutex_);

private:
  friend class BackgroundURLSession;
  friend class BackgroundDownloadTask;
  using Record = BackgroundTaskRecord;

  struct Identifier {
    std::map<std::uint64_t, Record> records;
    // Never reused while a task holds it, nor, until the ids go round,
    // across processes: a task object of a forgotten task must not come to
    // name a new one.
    std::uint64_t nextId = 1;
    std::uint64_t generation = 0;  // of the last snapshot
    std::weak_ptr<BackgroundURLSession> session;
    int maximumConnectionsPerHost = kDefaultMaximumConnectionsPerHost;
  };
  enum class Batch { OneResult, BackgroundEvents };

  BackgroundTransferService() = default;

  // Reads the identifier's tasks on its first use in the process (outside
  // the lock) and starts the transfers they left running.
  void ensureLoaded(const std::string& identifier) EXCLUDES(mutex_);
  Identifier& entryLocked(const std::string& identifier) REQUIRES(mutex_);
  BackgroundTaskSnapshot snapshotLocked(Identifier& entry) REQUIRES(mutex_);
  static std::uint64_t allocateIdLocked(Identifier& entry);
  void startTransfer(const std::string& identifier, std::uint64_t id) EXCLUDES(mutex_);
  void runTransfer(const std::string& identifier, std::uint64_t id) EXCLUDES(mutex_);
  void finish(const std::string& identifier, std::uint64_t id, DownloadTransferResult result,
              std::optional<std::filesystem::path> file) EXCLUDES(mutex_);
  void deliver(const std::string& identifier, const std::shared_ptr<BackgroundURLSession>& session,
               std::vector<std::uint64_t> ids, Batch batch) EXCLUDES(mutex_);
  void deliverPart(const std::string& identifier, const std::shared_ptr<BackgroundURLSession>& session,
                   const std::vector<std::uint64_t>& ids);
  void deliverWaiting(const std::string& identifier) EXCLUDES(mutex_);
  void forget(const std::string& identifier, const std::vector<std::uint64_t>& ids) EXCLUDES(mutex_);

  // For BackgroundURLSession and its tasks.
  std::uint64_t createTask(const std::string& identifier, const URLRequest& request) EXCLUDES(mutex_);
  void setDescription(const std::string& identifier, std::uint64_t id, const std::string& description) EXCLUDES(mutex_);
  std::optional<Error> resume(const std::string& identifier, std::uint64_t id) EXCLUDES(mutex_);
  void attach(const std::string& identifier, const std::shared_ptr<BackgroundURLSession>& session) EXCLUDES(mutex_);
  std::optional<Record> recordOf(const std::string& identifier, std::uint64_t id) EXCLUDES(mutex_);
  std::vector<Record> pendingRecords(const std::string& identifier) EXCLUDES(mutex_);

  Mutex mutex_;
  std::map<std::string, Identifier> identifiers_ GUARDED_BY(mutex_);  // those loaded
  std::map<std::string, std::int64_t> completionCalls_ GUARDED_BY(mutex_);
  bool paused_ GUARDED_BY(mutex_) = false;
  double requestTimeout_ GUARDED_BY(mutex_) = 60.0;
  double resourceTimeout_ GUARDED_BY(mutex_) = 7.0 * 24 * 3600;
  Transfer transfer_ GUARDED_BY(mutex_);
  BackgroundTaskStore store_;
  BackgroundTransferThreads threads_;
  // The platform's shutdown ends the transfers too; a process that never used
  // the service has none to end.
  ShutdownStep shutdownStep_{[this] { shutdown(); }};
};

}  // namespace platform
