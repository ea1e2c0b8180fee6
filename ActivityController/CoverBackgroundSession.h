#pragma once
// The background download session for covers that did not finish in the
// foreground. The background transfer service performs its downloads even
// while the app is suspended or not running and delivers them here, on the
// session's serial delegate queue, launching the app in the background when
// needed. A delivered file is judged and stored exactly as in the
// foreground, reported, and followed by a refresh of the running activities;
// the system's completion handler for the session's events waits until the
// refreshes pending at that moment have ended (each ends after 20 seconds at
// the latest).
//
// Threads: enqueueBackgroundDownload from any thread; handleEvents on the
// main thread; the delegate methods on the delegate queue; the completion
// handler is always called on the main queue. lock_ guards the fields marked
// with it and is never held while downloading, encoding, reporting or
// calling onCoverSaved or a completion handler.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ActivityController/CoverDownloadReport.h"
#include "ActivityController/CoverDownloadTrigger.h"
#include "ActivityController/CoverRefresh.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/ThreadRestriction.h"
#include "platform/foundation/URL.h"
#include "platform/locking/Mutex.h"
#include "platform/net/BackgroundURLSession.h"

namespace tessaly {

inline constexpr auto kCoverRefreshTimeout = std::chrono::seconds(20);

// The main bundle's identifier (or "app") followed by ".live-activity-covers".
const std::string& backgroundSessionIdentifier();

class CoverBackgroundSession final : public platform::BackgroundSessionDelegate,
                                     public std::enable_shared_from_this<CoverBackgroundSession> {
public:
  using Finish = std::function<void()>;
  using OnCoverSaved = std::function<void(Finish)>;

  // Created on first use, with the session; kept for the process.
  static CoverBackgroundSession& shared();

  // The error when the transfer service refused the download because it
  // could not store it: then nothing is queued and the caller reports it.
  // Nothing when it is queued, was queued already, or there is no session.
  [[nodiscard]] static std::optional<platform::Error> enqueueBackgroundDownload(
      const platform::URL& url, const std::string& fileName, CoverDownloadTrigger trigger,
      const std::optional<std::string>& activityId);
  // Main thread only.
  MAIN_THREAD_ONLY void handleEvents(Finish completionHandler) EXCLUDES(lock_);

  // The module's hand-over, each in one step under the lock: attach sets
  // onCoverSaved and takes the refreshes that waited for a module; detach
  // clears it and takes them too, but only while `owner` is the module that
  // attached last (a newer module may have attached before an older one's
  // destroy hook runs). The caller deals with each taken refresh.
  std::vector<std::shared_ptr<CoverRefresh>> attachModule(OnCoverSaved onCoverSaved, const void* owner) EXCLUDES(lock_);
  std::vector<std::shared_ptr<CoverRefresh>> detachModule(const void* owner) EXCLUDES(lock_);

  bool isQueued(const std::string& fileName) const EXCLUDES(lock_);

  void didFinishDownloading(const platform::BackgroundDownloadTask& task,
                            const std::filesystem::path& location) override EXCLUDES(lock_);
  void didComplete(const platform::BackgroundDownloadTask& task,
                   const std::optional<platform::Error>& error) override EXCLUDES(lock_);
  void didFinishEvents() override EXCLUDES(lock_);

private:
  CoverBackgroundSession();
  void connect();
  CoverDownloadReport baseReport(const platform::BackgroundDownloadTask& task) const;
  void scheduleRefresh() EXCLUDES(lock_);
  void callWhenRefreshed(Finish completionHandler);

  mutable platform::Mutex lock_;
  // Written once while the instance is made, read-only afterwards.
  std::shared_ptr<platform::BackgroundURLSession> session_;
  const std::shared_ptr<platform::DispatchGroup> coverRefreshes_;
  Finish eventsCompletionHandler_ GUARDED_BY(lock_);
  bool finishedEventsWithoutHandler_ GUARDED_BY(lock_) = false;
  OnCoverSaved onCoverSaved_ GUARDED_BY(lock_);
  const void* onCoverSavedOwner_ GUARDED_BY(lock_) = nullptr;
  std::vector<std::shared_ptr<CoverRefresh>> pendingRefreshes_ GUARDED_BY(lock_);
  std::set<std::string> queuedFileNames_ GUARDED_BY(lock_);
};

}  // namespace tessaly
