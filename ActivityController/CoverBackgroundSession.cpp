/*
 * Runs the background download session for covers. connect() creates the session with this object
 * as its delegate and adds the file names of tasks left from an earlier run to queuedFileNames_.
 * That set keeps a second task from being created for a file name already in it, and didComplete
 * removes the name again. A delivered file is judged by CoverStore and reported. A saved one also
 * starts a CoverRefresh, which is handed to onCoverSaved or parked until a module attaches.
 * handleEvents and didFinishEvents may come in either order, and whichever runs second waits on
 * the refresh group.
 */
#include "ActivityController/CoverBackgroundSession.h"

#include <cmath>

#include "ActivityController/CoverDownloadReports.h"
#include "ActivityController/CoverStore.h"
#include "ActivityController/PendingCover.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/dispatch/TimerService.h"
#include "platform/foundation/Bundle.h"

namespace tessaly {
namespace {

// Truncated toward zero; none when it does not fit, as for an "enqueuedAt"
// from a clock gone wrong.
std::optional<std::int64_t> millisecondsSince(double seconds) {
  // Example: enqueued at 100.0 s and now 100.2345 s gives 234.5, truncated to 234 ms; an
  // enqueuedAt later than now gives a negative value.
  const double ms = std::trunc((platform::Clock::nowSeconds() - seconds) * 1000.0);
  // The range is that of int64, from -2^63 up to but not including 2^63, so the cast cannot
  // overflow; the negated test also rejects NaN.
  if (!(ms >= -0x1p63 && ms < 0x1p63)) return std::nullopt;
  return static_cast<std::int64_t>(ms);
}

}  // namespace

// Built once on first call; with no bundle identifier the result is "app.live-activity-covers".
const std::string& backgroundSessionIdentifier() {
  static const std::string identifier =
      platform::Bundle::main().bundleIdentifier().value_or("app") + ".live-activity-covers";
  return identifier;
}

CoverBackgroundSession& CoverBackgroundSession::shared() {
  // Kept for the process; the session holds it as its delegate too.
  static std::shared_ptr<CoverBackgroundSession>* instance = [] {
    // connect() calls shared_from_this(), which needs an owning shared_ptr, so the object is
    // wrapped before it connects; the wrapper is never deleted.
    auto* made = new std::shared_ptr<CoverBackgroundSession>(new CoverBackgroundSession);
    (*made)->connect();
    return made;
  }();
  return **instance;
}

CoverBackgroundSession::CoverBackgroundSession() : coverRefreshes_(platform::DispatchGroup::make()) {}

void CoverBackgroundSession::connect() {
  auto configuration = platform::BackgroundSessionConfiguration::withIdentifier(backgroundSessionIdentifier());
  // Not discretionary, and with launch events on, so the system may launch the app in the
  // background to deliver finished downloads.
  configuration.discretionary = false;
  configuration.sessionSendsLaunchEvents = true;
  session_ = platform::BackgroundURLSession::make(configuration, shared_from_this());

  // Downloads queued by an earlier run of the app are still queued.
  const std::weak_ptr<CoverBackgroundSession> weak = shared_from_this();
  session_->getAllTasks([weak](std::vector<std::shared_ptr<platform::BackgroundDownloadTask>> tasks) {
    std::vector<std::string> names;
    for (const auto& task : tasks) {
      if (auto pending = PendingCover::decode(task->taskDescription())) names.push_back(pending->fileName);
    }
    if (auto self = weak.lock()) {
      platform::MutexLock lock(self->lock_);
      self->queuedFileNames_.insert(names.begin(), names.end());
    }
  });
}

std::optional<platform::Error> CoverBackgroundSession::enqueueBackgroundDownload(
    const platform::URL& url, const std::string& fileName, CoverDownloadTrigger trigger,
    const std::optional<std::string>& activityId) {
  auto& self = shared();
  if (!self.session_) return std::nullopt;
  {
    platform::MutexLock lock(self.lock_);
    // The name is claimed before the task exists, so a concurrent call for the same file returns
    // here instead of creating a second task.
    if (!self.queuedFileNames_.insert(fileName).second) return std::nullopt;
  }
  auto task = self.session_->downloadTask(CoverStore::coverRequest(url));
  // The description carries the file name, the trigger's raw value, the activity and the enqueue
  // time, so baseReport can rebuild the report even after a relaunch.
  PendingCover pending{fileName, std::string(rawValue(trigger)), activityId, platform::Clock::nowSeconds()};
  task->setTaskDescription(pending.encode());
  auto refused = task->resume();
  if (refused) {
    // Never queued: a later hand-over may try again.
    platform::MutexLock lock(self.lock_);
    self.queuedFileNames_.erase(fileName);
  }
  return refused;
}

bool CoverBackgroundSession::isQueued(const std::string& fileName) const {
  platform::MutexLock lock(lock_);
  return queuedFileNames_.count(fileName) > 0;
}

CoverDownloadReport CoverBackgroundSession::baseReport(const platform::BackgroundDownloadTask& task) const {
  // Starts as a failed background_session report; only a saved cover changes the outcome.
  CoverDownloadReport report(CoverDownloadTrigger::backgroundSession, CoverDownloadOutcome::failed);
  if (auto pending = PendingCover::decode(task.taskDescription())) {
    report.fileName = pending->fileName;
    report.activityId = pending->activityId;
    // An unknown stored trigger string leaves deferredFrom empty.
    report.deferredFrom = coverDownloadTrigger(pending->deferredFrom);
    report.durationMs = millisecondsSince(pending->enqueuedAt);
  } else if (auto url = task.originalURL()) {
    report.fileName = CoverStore::coverFileName(*url);
  }
  return report;
}

void CoverBackgroundSession::didFinishDownloading(const platform::BackgroundDownloadTask& task,
                                                  const std::filesystem::path& location) {
  CoverDownloadReport report = baseReport(task);
  // A missing file name and a missing destination are both reported as no_app_group.
  const auto destination = report.fileName ? CoverStore::destinationPath(*report.fileName) : std::nullopt;
  if (!destination) {
    report.reason = "no_app_group";
    report.message = "Can't get access to the app group container";
    CoverDownloadReports::shared().record(report);
    return;
  }
  const CoverSave save = CoverStore::saveDownloadedCover(location, task.response(), *destination);
  if (save.kind == CoverSave::Kind::saved) {
    report.outcome = CoverDownloadOutcome::downloaded;
    report.httpStatus = 200;
    report.bytes = save.bytes;
    CoverDownloadReports::shared().record(report);
    // Recorded first, so the report is stored before any refresh starts.
    scheduleRefresh();
    return;
  }
  report.reason = save.reason;
  report.httpStatus = save.httpStatus;
  report.message = save.message;
  CoverDownloadReports::shared().record(report);
}

void CoverBackgroundSession::didComplete(const platform::BackgroundDownloadTask& task,
                                         const std::optional<platform::Error>& error) {
  CoverDownloadReport report = baseReport(task);
  // Every completion, successful or not, releases the name, so a later hand-over of the same cover
  // can queue it again.
  if (report.fileName) {
    platform::MutexLock lock(lock_);
    queuedFileNames_.erase(*report.fileName);
  }
  if (!error) return;  // the finished download was reported when it arrived
  // The checks run in mapDownloadError's order after its invalid_url case: file write, then too
  // large, and anything else counts as network.
  if (CoverStore::isFileWriteError(*error)) {
    report.reason = "file_write";
    report.message = error->description;
  } else if (CoverStore::isTooLargeError(*error)) {
    report.reason = "too_large";
    report.message = CoverStore::tooLargeMessage();
  } else {
    report.reason = "network";
    report.message = CoverStore::networkMessage(*error);
  }
  CoverDownloadReports::shared().record(report);
}

void CoverBackgroundSession::scheduleRefresh() {
  // Making the refresh enters coverRefreshes_, so a waiting events handler now also waits for it.
  auto refresh = std::make_shared<CoverRefresh>(coverRefreshes_);
  // Ends the refresh after kCoverRefreshTimeout if nothing ended it sooner; a later finish from
  // the module then has no effect.
  platform::TimerService::schedule(kCoverRefreshTimeout, platform::Executor::shared(), [refresh] { refresh->finish(); });
  OnCoverSaved onCoverSaved;
  {
    platform::MutexLock lock(lock_);
    // Copied under the lock and called outside it; with no module attached the refresh waits in
    // pendingRefreshes_ for a hand-over or its timer.
    onCoverSaved = onCoverSaved_;
    if (!onCoverSaved) {
      pendingRefreshes_.push_back(refresh);
      return;
    }
  }
  onCoverSaved([refresh] { refresh->finish(); });
}

std::vector<std::shared_ptr<CoverRefresh>> CoverBackgroundSession::attachModule(OnCoverSaved onCoverSaved,
                                                                                const void* owner) {
  OnCoverSaved replaced;  // released outside the lock
  platform::MutexLock lock(lock_);
  replaced = std::move(onCoverSaved_);
  onCoverSaved_ = std::move(onCoverSaved);
  // Attaching an empty callback leaves the owner null.
  onCoverSavedOwner_ = onCoverSaved_ ? owner : nullptr;
  std::vector<std::shared_ptr<CoverRefresh>> taken;
  // Taken in the same locked step as the swap, so scheduleRefresh cannot park a refresh after the
  // take that the new callback would never see.
  taken.swap(pendingRefreshes_);
  return taken;
}

std::vector<std::shared_ptr<CoverRefresh>> CoverBackgroundSession::detachModule(const void* owner) {
  OnCoverSaved cleared;
  platform::MutexLock lock(lock_);
  // A stale owner's detach returns nothing and leaves the newer module's callback and parked
  // refreshes in place.
  if (onCoverSavedOwner_ != owner) return {};
  cleared = std::move(onCoverSaved_);
  onCoverSaved_ = nullptr;
  onCoverSavedOwner_ = nullptr;
  std::vector<std::shared_ptr<CoverRefresh>> taken;
  taken.swap(pendingRefreshes_);
  return taken;
}

void CoverBackgroundSession::callWhenRefreshed(Finish completionHandler) {
  // The handler runs on the main queue once the group holds no unfinished refresh.
  coverRefreshes_->notify(platform::MainQueue::shared(), std::move(completionHandler));
}

void CoverBackgroundSession::handleEvents(Finish completionHandler) {
  CHECK_ON_MAIN_THREAD();
  bool finishedBefore = false;
  {
    platform::MutexLock lock(lock_);
    // If didFinishEvents came first it set the flag, and the handler waits on the refreshes now;
    // otherwise it is stored for didFinishEvents.
    finishedBefore = finishedEventsWithoutHandler_;
    finishedEventsWithoutHandler_ = false;
    if (!finishedBefore) {
      // A handler stored before is dropped without being called.
      eventsCompletionHandler_ = std::move(completionHandler);
      return;
    }
  }
  callWhenRefreshed(std::move(completionHandler));
}

void CoverBackgroundSession::didFinishEvents() {
  Finish handler;
  {
    platform::MutexLock lock(lock_);
    handler = std::move(eventsCompletionHandler_);
    eventsCompletionHandler_ = nullptr;
    // With no stored handler, the flag tells the next handleEvents that the session's events
    // already finished.
    finishedEventsWithoutHandler_ = !handler;
  }
  if (handler) callWhenRefreshed(std::move(handler));
}

}  // namespace tessaly
