#pragma once
// The JavaScript module "ActivityController": starts, updates, lists and ends
// live activities, reports their push tokens and changes as events, and
// hands out the cover download reports.
//
// Threads: "start", "listOfActivities" and "startPushTokenObservers" run on
// activityQueue (serial, so two starts never interleave); "stop" and
// "update" run their bodies as tasks on the shared executor; the screen and
// protected-data reads run on the main queue. Watches of the system's
// streams are tasks that end only with their streams. stateLock guards the
// mutable fields below it and is never held while an event is sent or a task
// is started.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ActivityController/ActivityEventOrder.h"
#include "ActivityController/ActivityKind.h"
#include "ActivityController/CoverDownloadTrigger.h"
#include "LiveActivityContract/WidgetAttributes.h"
#include "platform/activitykit/Activity.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/Subscription.h"
#include "platform/locking/Mutex.h"
#include "platform/modulehost/Module.h"

namespace tessaly {

inline constexpr const char* kActivityQueueLabel = "com.quorra.activity-controller";

class ActivityControllerModule final : public platform::Module {
public:
  using LiveActivity = platform::Activity<liveactivity::WidgetAttributes>;

  ActivityControllerModule();

  platform::ModuleDefinition definition() override;

  // Watches the push-to-start tokens and the newly arriving activities; only
  // the first call per module instance has an effect.
  void startObservers() EXCLUDES(stateLock_);
  // Sends the tokens that exist now, every time.
  void emitCurrentTokens();
  // Watches one activity's push tokens and its end, once per id until it ends.
  // False when its end is reported (now or before): it is not running.
  bool observeActivity(const LiveActivity& activity) EXCLUDES(stateLock_);
  // Ends all but the newest running activity of each group; gives the kept ids.
  std::set<std::string> endDuplicateActivities() EXCLUDES(stateLock_);

  // The system's activities that are active or stale, in its order.
  static std::vector<LiveActivity> currentActivities();
  // Two lower-case hex digits per byte, no separator.
  static std::string hexString(const platform::PushToken& token);

  // Cover scans (ActivityControllerModule+CoverScan.cpp). requestCoverScan
  // answers true when the caller must now start runCoverScan with the same
  // trigger, false when the running scan took the request over; either way
  // `completion` runs once the scan that serves it has ended. runCoverScan
  // and localizeCover are awaits: call them from a task.
  bool requestCoverScan(CoverDownloadTrigger trigger, std::function<void()> completion);
  void runCoverScan(CoverDownloadTrigger trigger);
  void scanActivityCovers(CoverDownloadTrigger trigger);
  // The series' "cover" of a content-state text when it begins with "http".
  static std::optional<std::string> remoteCoverURL(const std::string& text);
  // Downloads the activity's remote cover and points the activity at the
  // file; gives the new content-state text when it updated the activity.
  std::optional<std::string> localizeCover(const LiveActivity& activity, CoverDownloadTrigger trigger);

  // What "setLeaveActions" armed.
  bool restartShowOnLeave() const EXCLUDES(stateLock_);
  std::optional<std::string> pendingLeaveStart() const EXCLUDES(stateLock_);

  // Leave actions: the app's and the scene's notifications of leaving and
  // returning, observed on the main queue from the create hook to the
  // destroy hook. A leave runs the armed actions once, however many of the
  // two notifications arrive, until the app becomes active again.
  void registerLifecycleObservers();
  void removeLifecycleObservers();
  void handleBecomeActive();
  void handleLeave();
  // Replaces every running show activity older than ten minutes. Main thread only.
  MAIN_THREAD_ONLY void restartShowActivities();
  // True when `json` is done with (started, or refused for good); false when
  // the request failed and the text stays armed for the next leave.
  bool startArmedActivity(const std::string& json);

  // Lets tests check that no event is sent while it is held.
  platform::Mutex& stateLockForTesting() RETURN_CAPABILITY(stateLock_) { return stateLock_; }

private:
  std::shared_ptr<ActivityControllerModule> self();

  void onCreate();
  void onDestroy();
  void start(const std::string& text, const platform::Promise& promise);
  void stop(const std::string& id, const platform::Promise& promise);
  void update(const std::string& id, const std::string& text, const std::string& alertFlag,
              const platform::Promise& promise);
  void listOfActivities(const platform::Promise& promise);
  void sendTokenEvent(platform::Value body);
  // An event of one activity, kept before that activity's "ended" (see
  // ActivityEventOrder); reportEnd sends that "ended" once.
  void sendActivityEvent(const std::string& id, platform::Value body);
  void reportEnd(const std::string& id, platform::ActivityLifecycleState state);
  void releaseActivityEvents(const std::string& id);
  // Requests a scan and starts it in a task of its own when this request
  // must run it.
  void startCoverScan(CoverDownloadTrigger trigger, std::function<void()> completion);
  // The hand-over with the background cover session
  // (ActivityControllerModule+BackgroundCovers.cpp).
  void attachBackgroundCovers();
  void detachBackgroundCovers();
  // Downloads one cover into the shared group
  // (ActivityControllerModule+CoverScan.cpp).
  void saveImageToSharedGroup(const std::string& urlString, const platform::Promise& promise);

  // One running activity's group and sort keys for the duplicate check,
  // with the content-state text they were read from.
  struct DuplicateKeys {
    std::string data;
    bool decoded = false;  // a text that does not decode is logged at every check
    ActivityGroup group = ActivityGroup::show;
    std::int64_t creationKey = 0;
    std::int64_t unlockKey = 0;
  };
  static DuplicateKeys duplicateKeys(std::string data);

  const std::shared_ptr<platform::SerialQueue> activityQueue_;
  // The functions that run on activityQueue check that they do.
  const platform::SequenceChecker onActivityQueue_{*activityQueue_};
  ActivityEventOrder eventOrder_;
  // Taken alone: no other lock is taken while it is held.
  mutable platform::Mutex stateLock_;
  bool pushTokenObserversStarted_ GUARDED_BY(stateLock_) = false;
  std::set<std::string> observedActivityIds_ GUARDED_BY(stateLock_);
  bool restartShowOnLeave_ GUARDED_BY(stateLock_) = false;
  std::optional<std::string> pendingLeaveStart_ GUARDED_BY(stateLock_);
  bool leaveHandled_ GUARDED_BY(stateLock_) = false;
  std::vector<platform::Subscription> lifecycleObservers_ GUARDED_BY(stateLock_);
  platform::Subscription onRecordSubscription_ GUARDED_BY(stateLock_);
  bool coverScanRunning_ GUARDED_BY(stateLock_) = false;
  std::optional<CoverDownloadTrigger> coverScanQueued_ GUARDED_BY(stateLock_);
  std::vector<std::function<void()>> coverScanCompletions_ GUARDED_BY(stateLock_);
  // Of the activities that ran at the last duplicate check, by id: a text
  // that has not changed since is not decoded again.
  std::map<std::string, DuplicateKeys> duplicateKeys_ GUARDED_BY(stateLock_);
};

}  // namespace tessaly
