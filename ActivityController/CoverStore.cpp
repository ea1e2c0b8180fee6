/*
 * Runs at most one cover download per file name. download() checks the URL, may answer from a
 * recent failure, then either starts attempt() on a detached task or joins the one already in
 * flight, and every caller waits on that same shared value. attempt() first looks for a decodable
 * file already in the container, then runs foregroundDownload(), whose background-execution expiry
 * cancels the task and hands it to the background session. Each outcome passes through
 * finishAttempt(), which records the report and builds the caller's result.
 */
#include "ActivityController/CoverStore.h"

#include <atomic>

#include "ActivityController/BackgroundExecution.h"
#include "ActivityController/CoverBackgroundSession.h"
#include "ActivityController/CoverDownloadReports.h"
#include "ActivityController/StoredCoverNames.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainActor.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/URLSessionDownloadTask.h"
#include "platform/uikit/Application.h"

namespace tessaly {
namespace {

// Only the launch and foreground scans may take a remembered failure; any other trigger always
// starts or joins a live attempt.
bool reusesRecentFailures(CoverDownloadTrigger trigger) {
  return trigger == CoverDownloadTrigger::launch || trigger == CoverDownloadTrigger::foreground;
}

// Records the report unless the rules drop it, and gives the caller's result.
CoverDownloadResult finishAttempt(CoverDownloadReport report, std::optional<std::string> message) {
  report.message = message;
  // A cached outcome from the app or the background session leaves no report, though the caller
  // still gets its result.
  const bool dropped = report.outcome == CoverDownloadOutcome::cached &&
                       (report.trigger == CoverDownloadTrigger::app ||
                        report.trigger == CoverDownloadTrigger::backgroundSession);
  if (!dropped) CoverDownloadReports::shared().record(report);
  // The message is moved only after the report has taken its copy.
  return {report.fileName, report.outcome, std::move(message)};
}

std::int64_t elapsedMs(platform::Duration since) {
  // The uptime clock is used, so wall-clock changes do not skew the duration; the value is
  // truncated to whole milliseconds.
  return std::chrono::duration_cast<std::chrono::milliseconds>(platform::Clock::uptime() - since).count();
}

platform::URLSessionConfiguration sessionConfiguration(double request, double resource) {
  platform::URLSessionConfiguration configuration;
  configuration.timeoutIntervalForRequest = request;
  configuration.timeoutIntervalForResource = resource;
  return configuration;
}

}  // namespace

CoverStore& CoverStore::shared() {
  // Allocated once and never deleted, so the store outlives static destruction.
  static CoverStore* store = new CoverStore;
  return *store;
}

// The session delivers its completion handlers on its own serial queue, not on a caller's thread.
CoverStore::CoverStore()
    : session_(platform::URLSession::make(sessionConfiguration(kCoverRequestTimeoutSeconds, kCoverResourceTimeoutSeconds),
                                          platform::SerialQueue::make("com.quorra.cover-store.session"))) {}

// This replaces the configuration of the existing session rather than making a new one.
void CoverStore::setTimeouts(double request, double resource) {
  session_->setConfiguration(sessionConfiguration(request, resource));
}

CoverDownloadResult CoverStore::download(const std::string& urlString, CoverDownloadTrigger trigger,
                                         const std::optional<std::string>& activityId) {
  // The call blocks on the main actor and on the shared result, so on the main thread it could not
  // finish.
  CHECK_OFF_MAIN_THREAD();
  const auto url = platform::URL::parse(urlString);
  const auto fileName = url ? coverFileName(*url) : std::nullopt;
  // Both an unparsable string and a refused last segment end here as "invalid_url", with no file
  // name in the report.
  if (!fileName) {
    CoverDownloadReport report(trigger, CoverDownloadOutcome::failed);
    report.activityId = activityId;
    report.reason = "invalid_url";
    return finishAttempt(std::move(report), "Cannot create URL from the urlString: " + urlString + ".");
  }

  if (reusesRecentFailures(trigger)) {
    platform::MutexLock lock(lock_);
    if (auto it = lastFailures_.find(*fileName);
        it != lastFailures_.end() && platform::Clock::nowMs() - it->second.atMs < kFailureReuseWindowMs) {
      return it->second.result;
    }
  }

  std::shared_ptr<InFlight> task;
  bool started = false;
  {
    platform::MutexLock lock(lock_);
    // operator[] inserts an empty slot for a new name; whoever fills it is the one caller that
    // starts the attempt.
    auto& slot = inFlight_[*fileName];
    if (!slot) {
      slot = std::make_shared<InFlight>();
      started = true;
    }
    task = slot;
  }
  if (started) {
    // Not a child of this caller: it goes on for the others whatever happens here.
    platform::spawnTask([this, task, url = *url, name = *fileName, trigger, activityId] {
      // Everything is captured by value, so the attempt does not depend on this caller's frame.
      task->set(attempt(url, name, trigger, activityId));
    });
  }
  // Every caller, starter or joiner, blocks here and receives the same result.
  CoverDownloadResult result = task->wait();

  {
    platform::MutexLock lock(lock_);
    // Each waiter tries to erase; the identity check keeps a later attempt that already took the
    // slot from being removed.
    if (auto it = inFlight_.find(*fileName); it != inFlight_.end() && it->second == task) inFlight_.erase(it);
    // Deferred counts as a failure for reuse, so a scan within the window does not start another
    // download; any other outcome clears the entry.
    if (result.outcome == CoverDownloadOutcome::deferred || result.outcome == CoverDownloadOutcome::failed) {
      lastFailures_[*fileName] = Failure{platform::Clock::nowMs(), result};
    } else {
      lastFailures_.erase(*fileName);
    }
  }
  if (!started && trigger == CoverDownloadTrigger::backgroundSession && !result.succeeded()) {
    // A background save asked for this call after the attempt it joined had
    // begun (that attempt handed the cover over and ended deferred): when the
    // saved file is there now, look again rather than take its answer.
    const auto destination = destinationPath(*fileName);
    // The repeated call finds the saved file and can answer cached.
    if (destination && platform::FileManager::isRegularFile(*destination)) return download(urlString, trigger, activityId);
  }
  return result;
}

CoverDownloadResult CoverStore::attempt(const platform::URL& url, const std::string& fileName,
                                        CoverDownloadTrigger trigger, const std::optional<std::string>& activityId) {
  // The report starts as failed; each early exit below only sets its reason.
  CoverDownloadReport report(trigger, CoverDownloadOutcome::failed);
  report.fileName = fileName;
  report.activityId = activityId;

  const auto destination = destinationPath(fileName);
  if (!destination) {
    report.reason = "no_app_group";
    return finishAttempt(std::move(report), "Can't get access to the app group container");
  }
  if (platform::FileManager::isRegularFile(*destination)) {
    if (isDecodableImage(*destination)) {
      report.outcome = CoverDownloadOutcome::cached;
      return finishAttempt(std::move(report), std::nullopt);
    }
    // Only a file that this pipeline wrote is ever deleted; a foreign one
    // stays, and the judgement below refuses to replace it.
    if (StoredCoverNames::shared().contains(fileName)) {
      platform::FileManager::removeFile(*destination);
      StoredCoverNames::shared().erase(fileName);
      // Marks that an invalid file of this pipeline's own was removed before downloading.
      report.replacedInvalidFile = true;
    }
  }

  // This waits for the main actor, which is why a caller on the main thread would never get past
  // it.
  report.appState = platform::runOnMainActor([] { return platform::applicationStateName(platform::Application::shared().state()); });

  // The expiration handler and the interrupted end both hand the download
  // over; only the first does, and the attempt takes its answer. The
  // background retry may have finished, and left the queue, before the
  // cancelled download notices.
  struct HandOver {
    std::atomic<bool> started{false};
    platform::AsyncValue<std::optional<platform::Error>> refused;
  };
  auto handedOver = std::make_shared<HandOver>();
  const auto handOver = [handedOver, url, fileName, trigger, activityId] {
    // exchange makes the expiration handler and the interrupted path race safely: only the first
    // caller enqueues.
    if (handedOver->started.exchange(true)) return;
    handedOver->refused.set(CoverBackgroundSession::enqueueBackgroundDownload(url, fileName, trigger, activityId));
  };
  const auto start = platform::Clock::uptime();
  // handOver goes to the expiration handler, so expiry can hand the download over before the
  // task's own end is seen.
  const CoverAttempt result = foregroundDownload(url, *destination, handOver);
  report.durationMs = elapsedMs(start);

  if (result.kind == CoverAttempt::Kind::interrupted) {
    // When expiry already handed over, this returns at once and the wait below takes that earlier
    // answer.
    handOver();
    // An error means the background session refused the download, so nothing will deliver this
    // cover later.
    if (const auto refused = handedOver->refused.wait()) {
      // The background session could not keep it: nothing will deliver it later.
      report.reason = "file_write";
      return finishAttempt(std::move(report), refused->description);
    }
    report.outcome = CoverDownloadOutcome::deferred;
    report.reason = result.reason;
    return finishAttempt(std::move(report), result.message);
  }
  if (result.save.kind == CoverSave::Kind::saved) {
    report.outcome = CoverDownloadOutcome::downloaded;
    // saveDownloadedCover saves only after a 200 reply, so the status is known here.
    report.httpStatus = 200;
    report.bytes = result.save.bytes;
    return finishAttempt(std::move(report), std::nullopt);
  }
  // A rejected save carries its own reason and status, such as "http_status" with the server's
  // code or "invalid_image" with 200.
  report.reason = result.save.reason;
  report.httpStatus = result.save.httpStatus;
  return finishAttempt(std::move(report), result.save.message);
}

CoverAttempt CoverStore::foregroundDownload(const platform::URL& url, const std::filesystem::path& destination,
                                            std::function<void()> handOver) {
  platform::AsyncValue<CoverAttempt> value;
  auto task = platform::URLSessionDownloadTask::make(
      session_, coverRequest(url),
      [value, destination](std::optional<std::filesystem::path> location,
                           std::optional<platform::URLResponse> response, std::optional<platform::Error> error) {
        // A missing location without an error is mapped from an empty error value.
        if (error || !location) {
          value.set(mapDownloadError(error.value_or(platform::Error{})));
        } else {
          // The file is judged and moved inside the completion handler, on the session's queue.
          value.set(CoverAttempt::finished(saveDownloadedCover(*location, response, destination)));
        }
      });
  // The task runs before the background execution begins, so its expiry handler always has a live
  // task to cancel.
  task->resume();

  auto execution = platform::runOnMainActor([task, handOver = std::move(handOver)] {
    return BackgroundExecution::begin([task, handOver] {
      // Cancelling ends the download through the completion handler, and handOver sends it on to
      // the background session.
      task->cancel();
      handOver();
    });
  });
  CoverAttempt result = value.wait();
  if (result.kind == CoverAttempt::Kind::interrupted) {
    // Expiry is told apart from other interruptions only by asking the background execution.
    if (platform::runOnMainActor([execution] { return execution->didExpire(); })) {
      result.reason = "background_time_expired";
    }
  }
  // The background execution ends on the main actor after every outcome, expired or not.
  platform::runOnMainActor([execution] { execution->end(); });
  return result;
}

}  // namespace tessaly
