#pragma once
// The system's live-activity service. It keeps every activity that was
// requested or started by a remote push, in the system's order (the order of
// their start), with its id, state, content (the encoded content state, stale
// date and relevance score), push token and the log of what was done to it.
// Activities are found by id in constant time, and the running ones of a
// type are kept apart, so reading them costs what they are, not what the
// system still lists. Ended activities stay listed;
// a dismissed one stays listed for kForgetDismissedAfter of clock time after
// its dismissal and is then forgotten by a timer, as the phone forgets it (or
// at once by purgeDismissed()). A forgotten id is unknown: its accessors give
// nothing, its streams are finished at once, update and end do nothing.
//
// The app reaches it through the typed view in Activity.h; this class is the
// type-erased service behind that view plus the actions of the system and
// the user, which tests and the scenario runner call directly.
//
// Staleness follows the Clock: a timer (TimerService, on the shared executor)
// turns an active activity Stale at its stale date, so its state streams
// yield Stale when time passes; a mutator that finds the date come does the
// same first. Reads give the state as it stands: between the clock passing
// the date and the timer's task running, still Active. A new content with a
// later (or no) stale date makes a stale activity Active again.
//
// Streams: each subscription is its own AsyncStream and sees only what
// happens after it was made, in the order it happened. Push-token streams
// finish when their activity ends or is dismissed, state streams when it is
// dismissed; a subscription to an activity that is already that far is
// finished at once.
//
// Threads: every function is safe from any thread. Values are yielded to
// streams while the service's lock is held, which keeps one order across all
// subscribers; a stream's yield only queues the value. The sinks of new
// activities (addActivitySink) are the caller's code: they are called after
// the lock is released, one arrival at a time in the system's order, by the
// thread that added the activity or by one whose arrival was being delivered
// (so a request may return before its sinks have run). A sink may call the
// service. Reads (the const members) change nothing: staleness and
// forgetting move only by the service's timers and by its mutators.
// Lock order: the service's lock first, then a stream's lock (yielding,
// finishing) or the timers' lock (scheduling, cancelling the stale timer);
// mutex_ states the timers' and the tracker's part with ACQUIRED_BEFORE (a
// stream's lock cannot be named there, so that part is unchecked). Neither of
// those is ever held while the service's lock is taken, and neither calls
// back into the service.
//
// System and user actions (for tests and the scenario runner):
//   setActivitiesEnabled(enabled)        authorisation on/off ("authorization", field "enabled").
//                                        Running activities stay; requests and remote starts are refused while off.
//   setRequestError(description)         every request fails with an ActivityKitError carrying this description
//                                        until cleared with std::nullopt.
//   dismiss(id)                          the user removes the activity: Dismissed ("dismiss"). Without an id, every
//                                        listed activity that is not yet dismissed. Gives the ids it changed.
//   endBySystem(id)                      the system ends the activity and keeps it on screen: Ended ("end"). Without
//                                        an id, every running (active or stale) activity. Gives the ids it changed.
//   pushStart(type, attributes, state, staleDate)
//                                        a remote push starts an activity ("pushStart", field "data": the runner
//                                        passes the encoded content state, e.g. WidgetAttributes::ContentState{data}
//                                        .encode(), and the type name "WidgetAttributes"). Refused (no id) below
//                                        iOS 17.2 or while activities are off. The new activity has a push token and
//                                        arrives on the stream of new activities.
//   pushUpdate(id, state, staleDate)     a remote push replaces the content of a running activity ("pushUpdate",
//                                        fields "id", "data"). Without an id: the latest running activity. False when
//                                        there is no such running activity.
//   setPushToken(id, bytes)              the system issues a new push token ("token", fields "id", "hex"). Without an
//                                        id: the latest running activity. False when there is none or it has ended.
//   setPushToStartToken(type, bytes)     a new push-to-start token for the type ("pushToStartToken", field "hex").
//   latestRunningActivityId()            the id that the actions above use when none is given.
//   purgeDismissed()                     the system forgets every dismissed activity now (they leave the list);
//                                        gives how many. Otherwise a dismissed activity is forgotten
//                                        kForgetDismissedAfter after its dismissal.
//
// A content state over kMaxEncodedContentStateBytes once encoded is refused
// by request and update (ActivityKitError, AttributesTooLarge) and dropped,
// with a system log line, by pushStart (no id) and pushUpdate (false).
//
// Push tokens: a request or remote start with PushType::Token gets a first
// token at once, without a stream value: the 16 bytes of its id (a UUID), so
// the token's hex text is the id in lower case without dashes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/activitykit/ActivityTypes.h"
#include "platform/dispatch/AsyncStream.h"
#include "platform/dispatch/TimerService.h"
#include "platform/locking/Mutex.h"

namespace platform {

// How long the system still lists a dismissed activity (clock time).
inline constexpr std::chrono::seconds kForgetDismissedAfter{10};

enum class ActivityOrigin { Request, RemotePush };

struct ActivityUpdateRecord {
  EncodedActivityContent content;
  std::optional<AlertConfiguration> alert;
  bool remote = false;
};

struct ActivitySnapshot {
  std::string id;
  std::string attributesType;
  Json attributes;
  ActivityOrigin origin = ActivityOrigin::Request;
  PushType pushType = PushType::None;
  ActivityLifecycleState state = ActivityLifecycleState::Active;
  EncodedActivityContent content;
  std::optional<PushToken> pushToken;
  std::vector<ActivityUpdateRecord> updates;  // oldest first; the request's content is not among them
  std::vector<DismissalPolicy> ends;          // every end call, also on an activity that had ended already
  std::size_t pushTokenSubscriptions = 0;     // live push-token streams
  std::size_t stateSubscriptions = 0;         // live state streams
};

// A running (active or stale) activity and its content, read together.
struct RunningActivity {
  std::string id;
  EncodedActivityContent content;
};

class ActivityCenter {
public:
  // Receives the id of a new activity; false once its stream has ended.
  using ActivitySink = std::function<bool(const std::string& id)>;

  static ActivityCenter& shared();

  // ---- The app's side (see Activity.h for the typed form) ----
  bool areActivitiesEnabled() const EXCLUDES(mutex_);
  // Throws ActivityKitError when refused. Gives the new activity's id.
  std::string request(const std::string& attributesType, Json attributes, EncodedActivityContent content,
                      PushType pushType) EXCLUDES(mutex_);
  // System order, any state (forgotten activities aside).
  std::vector<std::string> activityIds(const std::string& attributesType) const EXCLUDES(mutex_);
  // The running activities of the type, in the system's order, in one pass
  // under the lock: what activityIds() and a state() and content() for each
  // id would give, without the ended and dismissed ones.
  std::vector<RunningActivity> runningActivities(const std::string& attributesType) const EXCLUDES(mutex_);
  std::optional<ActivitySnapshot> snapshot(const std::string& id) const EXCLUDES(mutex_);
  // Every activity of the type (or of every type, for an empty name), in order.
  std::vector<ActivitySnapshot> snapshots(const std::string& attributesType = "") const EXCLUDES(mutex_);
  std::optional<ActivityLifecycleState> state(const std::string& id) const EXCLUDES(mutex_);
  std::optional<EncodedActivityContent> content(const std::string& id) const EXCLUDES(mutex_);
  std::optional<PushToken> pushToken(const std::string& id) const EXCLUDES(mutex_);
  std::optional<PushToken> pushToStartToken(const std::string& attributesType) const EXCLUDES(mutex_);

  // Completes before returning. Update of an ended or dismissed activity, or
  // of an unknown id, does nothing; end of an unknown id does nothing. An
  // update whose content state is over kMaxEncodedContentStateBytes once
  // encoded throws ActivityKitError (AttributesTooLarge), as request does; a
  // final content over it is not shown, the end still happens.
  void update(const std::string& id, EncodedActivityContent content, std::optional<AlertConfiguration> alert)
      EXCLUDES(mutex_);
  void end(const std::string& id, std::optional<EncodedActivityContent> finalContent, DismissalPolicy policy)
      EXCLUDES(mutex_);

  void addActivitySink(const std::string& attributesType, ActivitySink sink) EXCLUDES(mutex_);
  AsyncStream<PushToken> pushToStartTokenUpdates(const std::string& attributesType) EXCLUDES(mutex_);
  AsyncStream<PushToken> pushTokenUpdates(const std::string& id) EXCLUDES(mutex_);
  AsyncStream<ActivityLifecycleState> activityStateUpdates(const std::string& id) EXCLUDES(mutex_);

  // ---- The system's and the user's side (documented above) ----
  void setActivitiesEnabled(bool enabled) EXCLUDES(mutex_);
  void setRequestError(std::optional<std::string> description) EXCLUDES(mutex_);
  std::vector<std::string> dismiss(const std::optional<std::string>& id = std::nullopt) EXCLUDES(mutex_);
  std::vector<std::string> endBySystem(const std::optional<std::string>& id = std::nullopt) EXCLUDES(mutex_);
  std::optional<std::string> pushStart(const std::string& attributesType, Json attributes, Json contentState,
                                       std::optional<Date> staleDate = std::nullopt) EXCLUDES(mutex_);
  bool pushUpdate(const std::optional<std::string>& id, Json contentState,
                  std::optional<Date> staleDate = std::nullopt) EXCLUDES(mutex_);
  bool setPushToken(const std::optional<std::string>& id, PushToken token) EXCLUDES(mutex_);
  void setPushToStartToken(const std::string& attributesType, PushToken token) EXCLUDES(mutex_);
  std::optional<std::string> latestRunningActivityId() const EXCLUDES(mutex_);
  std::size_t purgeDismissed() EXCLUDES(mutex_);

  // How many records the service's walks have looked at so far: the cost of
  // its reads and actions in a unit that does not depend on the machine.
  std::uint64_t recordsWalked() const EXCLUDES(mutex_);

private:
  ActivityCenter() = default;

  struct Record {
    ActivitySnapshot data;
    std::list<std::string>::iterator position;  // in order_
    std::uint64_t sequence = 0;                 // the system's order, as a key of running_
    std::vector<AsyncStream<PushToken>::Continuation> tokenStreams;
    std::vector<AsyncStream<ActivityLifecycleState>::Continuation> stateStreams;
    std::optional<TimerId> staleTimer;
    std::uint64_t staleGeneration = 0;  // a fired timer of an older generation is stale itself
  };
  struct Dismissal {
    Duration at;  // uptime
    std::string id;
  };
  // A new activity and the sinks registered for its type when it arrived.
  struct Arrival {
    std::string attributesType;
    std::string id;
    std::vector<std::shared_ptr<ActivitySink>> sinks;
  };

  const Record* findLocked(const std::string& id) const REQUIRES(mutex_);
  // For the mutators: forgets what is due first.
  Record* findForChangeLocked(const std::string& id) REQUIRES(mutex_);
  const Record* latestRunningLocked() const REQUIRES(mutex_);
  Record* resolveRunningLocked(const std::optional<std::string>& id) REQUIRES(mutex_);
  std::string addLocked(const std::string& attributesType, Json attributes, EncodedActivityContent content,
                        PushType pushType, ActivityOrigin origin) REQUIRES(mutex_);
  void setStateLocked(Record& record, ActivityLifecycleState state) REQUIRES(mutex_);
  void setContentLocked(Record& record, EncodedActivityContent content) REQUIRES(mutex_);
  // Turns an active record stale when its stale date has come.
  void refreshLocked(Record& record) REQUIRES(mutex_);
  ActivitySnapshot snapshotLocked(const Record& record) const REQUIRES(mutex_);
  void refreshAllLocked() REQUIRES(mutex_);
  // Forgets the dismissed activities whose time in the list is over.
  void forgetDismissedLocked() REQUIRES(mutex_);
  void eraseLocked(const std::string& id) REQUIRES(mutex_);
  void unlistRunningLocked(const Record& record) REQUIRES(mutex_);
  std::vector<std::string> idsLocked() const REQUIRES(mutex_);
  void scheduleStaleTimerLocked(Record& record) REQUIRES(mutex_);
  void cancelStaleTimerLocked(Record& record) REQUIRES(mutex_);
  void staleTimerFired(const std::string& id, std::uint64_t generation) EXCLUDES(mutex_);
  void forgetTimerFired() EXCLUDES(mutex_);
  // Calls the sinks of every queued arrival, in order, without the lock.
  // One thread delivers at a time; the others leave their arrivals to it.
  void deliverArrivals() EXCLUDES(mutex_);

  // Before the timers' and the tracker's; a stream's lock (a template's
  // member) cannot be named here, so that part of the order is unchecked.
  mutable Mutex mutex_ ACQUIRED_BEFORE(TimerService::mutex, WorkTracker::mutex);
  std::unordered_map<std::string, Record> records_ GUARDED_BY(mutex_);
  std::list<std::string> order_ GUARDED_BY(mutex_);  // ids in the system's order
  // The running (active or stale) records of each type, in the system's
  // order: what a start, an arrival and a list walk, however many ended and
  // dismissed activities the system still lists.
  std::map<std::string, std::map<std::uint64_t, Record*>> running_ GUARDED_BY(mutex_);
  std::uint64_t nextSequence_ GUARDED_BY(mutex_) = 0;
  mutable std::uint64_t recordsWalked_ GUARDED_BY(mutex_) = 0;
  std::deque<Dismissal> dismissals_ GUARDED_BY(mutex_);  // oldest first
  std::map<std::string, std::vector<std::shared_ptr<ActivitySink>>> activitySinks_ GUARDED_BY(mutex_);
  std::deque<Arrival> arrivals_ GUARDED_BY(mutex_);  // oldest first
  bool deliveringArrivals_ GUARDED_BY(mutex_) = false;
  std::map<std::string, std::optional<PushToken>> pushToStartTokens_ GUARDED_BY(mutex_);
  std::map<std::string, std::vector<AsyncStream<PushToken>::Continuation>> pushToStartStreams_ GUARDED_BY(mutex_);
  bool enabled_ GUARDED_BY(mutex_) = true;
  std::optional<std::string> requestError_ GUARDED_BY(mutex_);
};

}  // namespace platform
