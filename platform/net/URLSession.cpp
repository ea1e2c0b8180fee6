/*
 * Sessions hand out data tasks. Resuming a task runs its blocking transfer on a spawned worker
 * with the session's configuration as it is at that moment. The worker then posts the result to
 * the session's delegate queue, where the task becomes Completed and its completion runs at most
 * once. The configuration sits behind the session's mutex, so it may be replaced while tasks run.
 */
#include "platform/net/URLSession.h"

#include "platform/dispatch/Executor.h"
#include "platform/net/CurlTransfer.h"

namespace platform {
namespace {

// Shared by all sessions; the atomic increment means concurrent dataTask calls never get the same
// identifier.
std::atomic<std::uint64_t> nextTaskIdentifier{1};

}  // namespace

URLSession& URLSession::shared() {
  // Never freed, so the shared session stays valid during static destruction; it uses the default
  // configuration.
  static std::shared_ptr<URLSession>* session =
      new std::shared_ptr<URLSession>(make(URLSessionConfiguration{}, SerialQueue::make("com.tessaly.net.shared-session")));
  return **session;
}

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration,
                                             std::shared_ptr<TaskQueue> delegateQueue) {
  if (!delegateQueue) delegateQueue = SerialQueue::make("com.tessaly.net.session-delegate");
  // Owned by a shared_ptr from the start, which shared_from_this in dataTask relies on.
  return std::shared_ptr<URLSession>(new URLSession(std::move(configuration), std::move(delegateQueue)));
}

URLSession::URLSession(URLSessionConfiguration configuration, std::shared_ptr<TaskQueue> delegateQueue)
    : delegateQueue_(std::move(delegateQueue)), configuration_(std::move(configuration)) {}

URLSessionConfiguration URLSession::configuration() const {
  MutexLock lock(mutex_);
  return configuration_;
}

void URLSession::setConfiguration(URLSessionConfiguration configuration) {
  MutexLock lock(mutex_);
  configuration_ = std::move(configuration);
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(URLRequest request, DataTaskCompletion completion) {
  return std::shared_ptr<URLSessionDataTask>(
      new URLSessionDataTask(shared_from_this(), nextTaskIdentifier++, std::move(request), std::move(completion)));
}

URLSessionDataTask::URLSessionDataTask(std::shared_ptr<URLSession> session, std::uint64_t identifier,
                                       URLRequest request, DataTaskCompletion completion)
    : session_(std::move(session)), identifier_(identifier), request_(std::move(request)),
      completion_(std::move(completion)) {}

URLSessionTaskState URLSessionDataTask::state() const {
  MutexLock lock(mutex_);
  return state_;
}

void URLSessionDataTask::resume() {
  {
    MutexLock lock(mutex_);
    // Only a Suspended task starts; a repeated resume, or one after completion, returns without
    // spawning a second transfer.
    if (state_ != URLSessionTaskState::Suspended) return;
    state_ = URLSessionTaskState::Running;
  }
  // The captured shared_ptr keeps the task, and through session_ its session, alive until run
  // returns.
  spawnTask([self = shared_from_this()] { self->run(); });
}

// Only raises the flag that the running transfer polls; the state is left alone and the completion
// still runs with the transfer's result.
void URLSessionDataTask::cancel() { cancelled_.store(true); }

void URLSessionDataTask::run() {
  // configuration() returns a copy, so a later setConfiguration does not change a transfer already
  // under way.
  TransferResult result = performTransfer(request_, session_->configuration(), cancelled_);
  // Posted before this worker's task ends, so the device never looks idle
  // between the transfer and its completion.
  session_->delegateQueue()->post([self = shared_from_this(), result = std::move(result)]() mutable {
    {
      MutexLock lock(self->mutex_);
      // Set before the completion is called, so code inside it already sees Completed.
      self->state_ = URLSessionTaskState::Completed;
    }
    // Moving the completion out and clearing the member keeps it from running twice and releases
    // what it captured.
    DataTaskCompletion completion = std::move(self->completion_);
    self->completion_ = nullptr;
    if (completion) completion(std::move(result.body), std::move(result.response), std::move(result.error));
  });
}

}  // namespace platform
