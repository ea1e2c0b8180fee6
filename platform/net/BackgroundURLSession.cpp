/*
 * Sessions and task handles are thin front ends onto the shared background transfer service. make
 * registers the session under its identifier, and downloadTask asks the service for a new record
 * id. A task handle holds only an identifier and an id, and each accessor looks the record up
 * again, so it reports what the service knows at the moment of the call. Once the service has
 * forgotten a record, the handle reads as Completed, with no URL, no response and an empty
 * description.
 */
#include "platform/net/BackgroundURLSession.h"

#include "platform/dispatch/Fatal.h"
#include "platform/net/BackgroundTransferService.h"

namespace platform {

std::shared_ptr<BackgroundURLSession> BackgroundURLSession::make(BackgroundSessionConfiguration configuration,
                                                                 std::shared_ptr<BackgroundSessionDelegate> delegate) {
  // The constructor is private, so make_shared cannot reach it.
  auto session =
      std::shared_ptr<BackgroundURLSession>(new BackgroundURLSession(std::move(configuration), std::move(delegate)));
  // Attach only once the shared_ptr exists; the service keeps the session weakly, so the caller's
  // pointer decides its life.
  BackgroundTransferService::shared().attach(session->configuration_.identifier, session);
  return session;
}

// delegateQueue_ is named from the member configuration_, not the parameter: configuration_ is
// declared before it, so it is already filled, while the parameter has been moved from.
BackgroundURLSession::BackgroundURLSession(BackgroundSessionConfiguration configuration,
                                           std::shared_ptr<BackgroundSessionDelegate> delegate)
    : configuration_(std::move(configuration)), delegate_(std::move(delegate)),
      delegateQueue_(SerialQueue::make("com.tessaly.net.background-session." + configuration_.identifier)) {}

std::shared_ptr<BackgroundDownloadTask> BackgroundURLSession::downloadTask(const URLRequest& request) {
  // The record is made but not started; the task transfers nothing until resume() is called on it.
  const auto id = BackgroundTransferService::shared().createTask(configuration_.identifier, request);
  return std::shared_ptr<BackgroundDownloadTask>(new BackgroundDownloadTask(configuration_.identifier, id));
}

void BackgroundURLSession::getAllTasks(
    std::function<void(std::vector<std::shared_ptr<BackgroundDownloadTask>>)> completion) {
  const std::string identifier = configuration_.identifier;
  // Only the identifier is captured, not the session, so a queued listing keeps no session alive.
  // The records are read when the block runs, in order with the delegate calls already queued.
  delegateQueue_->post([identifier, completion = std::move(completion)] {
    std::vector<std::shared_ptr<BackgroundDownloadTask>> tasks;
    for (const auto& record : BackgroundTransferService::shared().pendingRecords(identifier)) {
      tasks.push_back(std::shared_ptr<BackgroundDownloadTask>(new BackgroundDownloadTask(identifier, record.id)));
    }
    completion(std::move(tasks));
  });
}

std::optional<URL> BackgroundDownloadTask::originalURL() const {
  auto record = BackgroundTransferService::shared().recordOf(identifier_, id_);
  return record ? URL::parse(record->url) : std::nullopt;
}

std::string BackgroundDownloadTask::taskDescription() const {
  auto record = BackgroundTransferService::shared().recordOf(identifier_, id_);
  return record ? record->description : std::string();
}

void BackgroundDownloadTask::setTaskDescription(const std::string& description) {
  BackgroundTransferService::shared().setDescription(identifier_, id_, description);
}

std::optional<URLResponse> BackgroundDownloadTask::response() const {
  auto record = BackgroundTransferService::shared().recordOf(identifier_, id_);
  return record ? record->response : std::nullopt;
}

BackgroundTaskState BackgroundDownloadTask::state() const {
  auto record = BackgroundTransferService::shared().recordOf(identifier_, id_);
  // No record means the task was forgotten, after delivery or after a refused resume.
  if (!record) return BackgroundTaskState::Completed;
  switch (record->state) {
    case BackgroundTransferService::Record::State::Suspended: return BackgroundTaskState::Suspended;
    case BackgroundTransferService::Record::State::Running: return BackgroundTaskState::Running;
    case BackgroundTransferService::Record::State::Finished: return BackgroundTaskState::Completed;
  }
  // Reached only when the stored state holds a value outside the enum.
  fatalError("BackgroundDownloadTask: a task state that names none of its values");
}

std::optional<Error> BackgroundDownloadTask::resume() { return BackgroundTransferService::shared().resume(identifier_, id_); }

}  // namespace platform
