/*
 * Exposes the live-activity module to its host. definition() declares the module's two events and
 * its functions, and which queue each function runs on. onCreate and onDestroy attach and detach
 * the shared cover-report callback, the background cover session and the lifecycle observers.
 * start, stop, update and listOfActivities do the work behind the matching functions. Functions
 * bound to activityQueue_ share one serial queue, while stop and update do their work in spawned
 * tasks. The values from setLeaveActions are kept under stateLock_ for the leave handling to read.
 */
#include "ActivityController/ActivityControllerModule.h"

#include <algorithm>

#include "ActivityController/ActivityResults.h"
#include "ActivityController/ActivityStateContent.h"
#include "ActivityController/ActivityTokenEvent.h"
#include "ActivityController/LiveActivitySupport.h"
#include "ActivityController/ActivityUnavailableException.h"
#include "ActivityController/CoverDownloadReports.h"
#include "platform/dispatch/Executor.h"
#include "platform/log/LogSink.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"

namespace tessaly {
namespace {

using platform::ArgumentType;
using platform::Arguments;
using platform::Promise;
using platform::Value;
using platform::ValueType;


// Called first by functions that need live activities, so they throw before doing any work.
void requireLiveActivities() {
  if (!liveActivitiesSupported()) throw ActivityUnavailableException();
}

// Searches every listed activity, not only running ones, and returns a copy of the first one whose
// id matches.
std::optional<ActivityControllerModule::LiveActivity> findActivity(const std::string& id) {
  for (auto& activity : ActivityControllerModule::LiveActivity::activities()) {
    if (activity.id() == id) return activity;
  }
  return std::nullopt;
}

std::string notFoundMessage(const std::string& id) { return "Activity with ID " + id + " not found"; }

}  // namespace

// The serial queue exists from construction, so definition() can bind functions to it.
ActivityControllerModule::ActivityControllerModule()
    : activityQueue_(platform::SerialQueue::make(kActivityQueueLabel)) {}

// Works only while the module is owned by a shared_ptr; otherwise shared_from_this throws
// std::bad_weak_ptr.
std::shared_ptr<ActivityControllerModule> ActivityControllerModule::self() {
  return std::static_pointer_cast<ActivityControllerModule>(shared_from_this());
}

platform::ModuleDefinition ActivityControllerModule::definition() {
  // The host keeps the module alive while one of its functions runs, so the
  // bodies may use `this`; the hooks hold it weakly.
  const std::weak_ptr<ActivityControllerModule> weak = self();
  platform::ModuleDefinition d("ActivityController");
  // Token events and cover-report events are sent only under these two names.
  d.events({kTokenEventName, kCoverDownloadReportEventName});
  d.onCreate([weak] {
    if (auto module = weak.lock()) module->onCreate();
  });
  d.onDestroy([weak] {
    if (auto module = weak.lock()) module->onDestroy();
  });

  d.asyncFunction("consumeCoverDownloadReports", {}, [](const Arguments&, Promise promise) {
    const std::vector<Value> taken = CoverDownloadReports::shared().takeReports();
    promise.resolve(Value(taken));
  });

  // startObservers begins the streams at most once, guarded by a flag. emitCurrentTokens sends the
  // present tokens again on every call, so a caller that subscribes late still receives them.
  d.asyncFunction("startPushTokenObservers", {},
                  [this](const Arguments&, Promise promise) {
                    requireLiveActivities();
                    startObservers();
                    emitCurrentTokens();
                    promise.resolve(true);
                  })
      .runOn(activityQueue_);

  // Written under the lock because handleLeave reads both values on the main thread. Any second
  // argument that is not a string clears the armed text.
  d.asyncFunction("setLeaveActions", {platform::required(ValueType::Boolean), platform::optional(ValueType::String)},
                  [this](const Arguments& args, Promise promise) {
                    {
                      platform::MutexLock guard(stateLock_);
                      restartShowOnLeave_ = args[0].get<bool>();
                      pendingLeaveStart_ = args[1].is_string() ? std::optional(args[1].get<std::string>())
                                                               : std::nullopt;
                    }
                    promise.resolve(true);
                  });

  // Runs on the main queue, as both this and the brightness query read application and screen
  // state.
  d.asyncFunction("isProtectedDataAvailable", {},
                  [](const Arguments&, Promise promise) {
                    promise.resolve(platform::Application::shared().isProtectedDataAvailable());
                  })
      .runOn(platform::mainQueueForFunctions());

  d.asyncFunction("getScreenBrightness", {},
                  [](const Arguments&, Promise promise) {
                    const double brightness = platform::Screen::main().brightness();
                    ActivityScreenBrightnessResponse response;
                    // Written so that NaN fails too.
                    if (brightness >= 0.0 && brightness <= 1.0) {
                      response.brightness = brightness;
                      response.isSuccess = true;
                    } else {
                      response.message = "Failed to retrieve screen brightness.";
                    }
                    promise.resolve(response.toValue());
                  })
      .runOn(platform::mainQueueForFunctions());

  // Bound to activityQueue_, which its CHECK_ON_SEQUENCE expects.
  d.asyncFunction("listOfActivities", {}, [this](const Arguments&, Promise promise) { listOfActivities(promise); })
      .runOn(activityQueue_);

  d.asyncFunction("saveImageToSharedGroup", {platform::required(ValueType::String)},
                  [this](const Arguments& args, Promise promise) {
                    requireLiveActivities();
                    saveImageToSharedGroup(args[0].get<std::string>(), promise);
                  })
      .runOn(activityQueue_);

  d.asyncFunction("start", {platform::required(ValueType::String)},
                  [this](const Arguments& args, Promise promise) { start(args[0].get<std::string>(), promise); })
      .runOn(activityQueue_);

  // Not bound to a queue; stop and update do their lookup and work inside spawned tasks.
  d.asyncFunction("stop", {platform::required(ValueType::String)},
                  [this](const Arguments& args, Promise promise) { stop(args[0].get<std::string>(), promise); });

  d.asyncFunction("update",
                  {platform::required(ValueType::String), platform::required(ValueType::String),
                   platform::required(ValueType::String)},
                  [this](const Arguments& args, Promise promise) {
                    update(args[0].get<std::string>(), args[1].get<std::string>(), args[2].get<std::string>(),
                           promise);
                  });
  return d;
}

// The report callback holds the module weakly, so a report recorded after destruction sends
// nothing. The subscription is stored under the lock because onDestroy takes it from another call.
void ActivityControllerModule::onCreate() {
  const std::weak_ptr<ActivityControllerModule> weak = self();
  auto onRecord = CoverDownloadReports::shared().setOnRecord([weak] {
    if (auto module = weak.lock()) module->sendEvent(kCoverDownloadReportEventName, Value::object());
  });
  {
    platform::MutexLock guard(stateLock_);
    onRecordSubscription_ = std::move(onRecord);
  }
  attachBackgroundCovers();
  // Only once reports and background covers reach this module.
  registerLifecycleObservers();
  // Posted to the activity queue so that observing runs in sequence with the queue's functions;
  // the weak capture makes it a no-op once the module is gone.
  activityQueue_->post([weak] {
    if (auto module = weak.lock()) {
      module->startObservers();
      module->emitCurrentTokens();
    }
  });
}

// Lifecycle observers are removed first, so a leave or activation cannot start new work while
// teardown runs. The report subscription is moved out under the lock and cancelled after it is
// released. Detaching then finishes any refreshes that were waiting on this module.
void ActivityControllerModule::onDestroy() {
  removeLifecycleObservers();
  platform::Subscription onRecord;
  {
    platform::MutexLock guard(stateLock_);
    onRecord = std::move(onRecordSubscription_);
  }
  onRecord.cancel();
  detachBackgroundCovers();
}

bool ActivityControllerModule::restartShowOnLeave() const {
  platform::MutexLock guard(stateLock_);
  return restartShowOnLeave_;
}

std::optional<std::string> ActivityControllerModule::pendingLeaveStart() const {
  platform::MutexLock guard(stateLock_);
  return pendingLeaveStart_;
}

void ActivityControllerModule::listOfActivities(const Promise& promise) {
  CHECK_ON_SEQUENCE(onActivityQueue_);
  requireLiveActivities();
  auto activities = currentActivities();
  // Sorted by id, so repeated calls list the same activities in the same order.
  std::stable_sort(activities.begin(), activities.end(),
                   [](const LiveActivity& a, const LiveActivity& b) { return a.id() < b.id(); });
  Value list = Value::array();
  for (const auto& activity : activities) {
    list.push_back(Value{{"id", activity.id()}, {"data", activity.contentState().data}});
  }
  promise.resolve(std::move(list));
}

void ActivityControllerModule::start(const std::string& text, const Promise& promise) {
  CHECK_ON_SEQUENCE(onActivityQueue_);
  requireLiveActivities();
  // Live activities switched off by the user raise the same exception as missing support.
  if (!platform::ActivityAuthorizationInfo().areActivitiesEnabled()) throw ActivityUnavailableException();

  // A refusal resolves with its own message, and a failed request with the system's error. Only a
  // started activity is observed, before the promise resolves, so its token update and any end are
  // reported.
  const NewActivity started = requestNewActivity(text, platform::Date::now(), RequireSeries::yes);
  if (started.refusal) return promise.resolve(StartActivityReturnType::failure(*started.refusal).toValue());
  if (!started.activity) {
    return promise.resolve(
        StartActivityReturnType::failure("Error requesting Live Activity " + started.errorDescription + ".").toValue());
  }
  observeActivity(*started.activity);
  promise.resolve(StartActivityReturnType::success(started.activity->id()).toValue());
}

void ActivityControllerModule::stop(const std::string& id, const Promise& promise) {
  requireLiveActivities();
  platform::debugLog("Stopping activity " + id);
  platform::spawnTask([self = self(), id, promise] {
    // Any state: an ended activity that is still listed is ended again.
    auto activity = findActivity(id);
    if (!activity) return promise.resolve(StopActivityReturnType::failure(notFoundMessage(id)).toValue());
    // Ended with immediate dismissal and no final content.
    activity->end(std::nullopt, platform::DismissalPolicy::Immediate);
    promise.resolve(StopActivityReturnType::success(id).toValue());
  });
}

void ActivityControllerModule::update(const std::string& id, const std::string& text, const std::string& alertFlag,
                                      const Promise& promise) {
  requireLiveActivities();
  platform::debugLog("Update activity " + id);
  platform::spawnTask([self = self(), id, text, alertFlag, promise] {
    // The text is judged before the activity is looked up.
    const CheckedStateContent checked = checkStateContent(text, platform::Date::now(), RequireSeries::no);
    if (!checked.content) return promise.resolve(StartActivityReturnType::failure(checked.refusal).toValue());
    auto activity = findActivity(id);
    if (!activity) return promise.resolve(StartActivityReturnType::failure(notFoundMessage(id)).toValue());

    try {
      // Only the exact string "yes" raises an alert, with an empty title and body and the default
      // sound.
      if (alertFlag == "yes") {
        activity->update(*checked.content, platform::AlertConfiguration{"", "", platform::AlertSound::Default});
      } else {
        activity->update(*checked.content);
      }
    } catch (const platform::ActivityKitError& error) {
      return promise.resolve(
          StartActivityReturnType::failure("Error updating Live Activity " + error.localizedDescription() + ".")
              .toValue());
    }
    promise.resolve(StartActivityReturnType::success(id).toValue());
  });
}

}  // namespace tessaly
