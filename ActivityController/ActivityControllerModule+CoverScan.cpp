// Making remote covers local: one activity as it arrives, scans over all
// running activities (at most one at a time), and the function
// "saveImageToSharedGroup".
#include "ActivityController/ActivityControllerModule.h"
#include "ActivityController/ActivityResults.h"
#include "ActivityController/ActivityStateSummary.h"
#include "ActivityController/ActivityStateContent.h"
#include "ActivityController/ActivityTokenEvent.h"
#include "ActivityController/BackgroundExecution.h"
#include "ActivityController/CoverStore.h"
#include "LiveActivityContract/ActivityStateJson.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/MainActor.h"
#include "platform/foundation/Json.h"
#include "platform/log/LogSink.h"

namespace tessaly {
namespace {

using SystemState = platform::ActivityLifecycleState;

// The parsed state object is kept beside the URL so that localizeCover can overwrite the cover
// field in place and write the same object back.
struct RemoteCover {
  platform::Json state;
  std::string url;
};

// The state object and its series' "cover" when that begins with "http".
std::optional<RemoteCover> readRemoteCover(const std::string& text) {
  auto state = platform::parseJson(text);
  if (!state || !state->is_object()) return std::nullopt;
  const auto series = state->find(liveactivity::kSeriesKey);
  if (series == state->end() || !series->is_object()) return std::nullopt;
  const auto cover = series->find(liveactivity::kSeriesCoverKey);
  if (cover == series->end() || !cover->is_string()) return std::nullopt;
  std::string url = cover->get<std::string>();
  if (url.rfind("http", 0) != 0) return std::nullopt;
  return RemoteCover{std::move(*state), std::move(url)};
}

}  // namespace

// Every caller's completion is queued, even when no new scan starts. Only the caller that finds no
// scan running gets true and must run one; the queued completions run when that scan ends.
bool ActivityControllerModule::requestCoverScan(CoverDownloadTrigger trigger, std::function<void()> completion) {
  platform::MutexLock guard(stateLock_);
  coverScanCompletions_.push_back(std::move(completion));
  if (!coverScanRunning_) {
    coverScanRunning_ = true;
    return true;
  }
  // Only a saved background cover needs one more pass; the others wait.
  if (trigger == CoverDownloadTrigger::backgroundSession) coverScanQueued_ = CoverDownloadTrigger::backgroundSession;
  return false;
}

void ActivityControllerModule::startCoverScan(CoverDownloadTrigger trigger, std::function<void()> completion) {
  if (requestCoverScan(trigger, std::move(completion))) {
    // The task's captured self() keeps the module alive until the scan and its completions are
    // done.
    platform::spawnTask([self = self(), trigger] { self->runCoverScan(trigger); });
  }
}

void ActivityControllerModule::runCoverScan(CoverDownloadTrigger trigger) {
  // Begun on the main actor and ended there after the last pass, so the scan can keep running
  // while the app is in the background.
  auto execution = platform::runOnMainActor([] { return BackgroundExecution::begin([] {}); });
  std::optional<CoverDownloadTrigger> next = trigger;
  // Each pass is followed by a check under the lock. A queued trigger starts one more pass. With
  // none queued, the running flag is cleared and the completions are taken in the same step, so a
  // request made after that step starts a fresh scan rather than being lost. Example: a launch
  // scan is running, and the background session asks for a scan and is queued. The launch pass
  // ends, a backgroundSession pass runs, and then both completions run.
  while (next) {
    scanActivityCovers(*next);
    std::vector<std::function<void()>> completions;
    {
      platform::MutexLock guard(stateLock_);
      next = coverScanQueued_;
      coverScanQueued_.reset();
      if (!next) {
        coverScanRunning_ = false;
        completions.swap(coverScanCompletions_);
      }
    }
    // Empty on every pass but the last, because the completions are taken only when nothing is
    // queued; they run outside the lock.
    for (auto& completion : completions) {
      if (completion) completion();
    }
  }
  platform::runOnMainActor([execution] { execution->end(); });
}

void ActivityControllerModule::scanActivityCovers(CoverDownloadTrigger trigger) {
  for (const auto& activity : currentActivities()) {
    // Activities without a remote cover are skipped before any download is attempted.
    if (!remoteCoverURL(activity.contentState().data)) continue;
    if (auto text = localizeCover(activity, trigger)) {
      // A second "started" event carries the rewritten text with the local file name.
      sendTokenEvent(ActivityTokenEvent::started(activity.id(), *text));
    }
  }
}

std::optional<std::string> ActivityControllerModule::remoteCoverURL(const std::string& text) {
  auto cover = readRemoteCover(text);
  if (!cover) return std::nullopt;
  return std::move(cover->url);
}

std::optional<std::string> ActivityControllerModule::localizeCover(const LiveActivity& activity,
                                                                   CoverDownloadTrigger trigger) {
  const auto url = remoteCoverURL(activity.contentState().data);
  if (!url) return std::nullopt;
  // The activity's id is passed along with the URL and trigger.
  const CoverDownloadResult result = CoverStore::shared().download(*url, trigger, activity.id());
  // A deferred download ends in the background session, which asks for a scan.
  if (!result.succeeded() || !result.fileName) return std::nullopt;
  const SystemState state = activity.activityState();
  // Ended or dismissed activities are not updated.
  if (state != SystemState::Active && state != SystemState::Stale) return std::nullopt;

  // The state may have changed during the download.
  const auto content = activity.content();
  auto current = readRemoteCover(content.state.data);
  if (!current) return std::nullopt;
  const auto parsed = platform::URL::parse(current->url);
  // The file name derived from the current URL must match the file that was just saved. If the
  // cover changed to another URL during the download, the old file is not written into the new
  // state.
  if (!parsed || CoverStore::coverFileName(*parsed) != result.fileName) return std::nullopt;

  // Only the cover field changes; the rest of the current state is written back as it stands. A
  // failed decode just leaves the relevance score without a creation time.
  current->state[liveactivity::kSeriesKey][liveactivity::kSeriesCoverKey] = *result.fileName;
  const std::string text = platform::writeJson(current->state);
  const auto decoded = decodeActivityState(text);
  try {
    activity.update(StateContent{liveactivity::WidgetAttributes::ContentState{text}, content.staleDate,
                                 relevanceScore(decoded ? decoded->createdAt : std::nullopt)});
  } catch (const platform::ActivityKitError&) {
    return std::nullopt;  // the state with the file name is over the system's bound: it keeps the remote cover
  }
  platform::debugLog("Localized remote cover for activity " + activity.id());
  return text;
}

void ActivityControllerModule::saveImageToSharedGroup(const std::string& urlString, const platform::Promise& promise) {
  // Called on the activity queue; the download runs in a spawned task, which later resolves the
  // promise.
  CHECK_ON_SEQUENCE(onActivityQueue_);
  platform::spawnTask([self = self(), urlString, promise] {
    const CoverDownloadResult result = CoverStore::shared().download(urlString, CoverDownloadTrigger::app, std::nullopt);
    ActivitySaveImageResponse response;
    if (result.succeeded() && result.fileName) {
      response.path = result.fileName;
      response.isSuccess = true;
    } else {
      // The store's own message is used when there is one, otherwise this fixed text.
      response.message = result.message.value_or("Failed to download image.");
    }
    promise.resolve(response.toValue());
  });
}

}  // namespace tessaly
