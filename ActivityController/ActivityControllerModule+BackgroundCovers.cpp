// The module's side of the background cover session and of the function
// "saveImageToSharedGroup": a saved background cover asks the module for a
// scan, and the module finishes the refresh once that scan has ended.
#include "ActivityController/ActivityControllerModule.h"
#include "ActivityController/ActivityResults.h"
#include "ActivityController/CoverBackgroundSession.h"
#include "ActivityController/CoverStore.h"
#include "ActivityController/LiveActivitySupport.h"
#include "platform/dispatch/Executor.h"

namespace tessaly {

void ActivityControllerModule::attachBackgroundCovers() {
  const std::weak_ptr<ActivityControllerModule> weak = self();
  // Attaching takes the refreshes that waited for a module, in one step
  // under the session's lock; they are dealt with after it is released.
  const auto waiting = CoverBackgroundSession::shared().attachModule([weak](CoverBackgroundSession::Finish finish) {
    auto module = weak.lock();
    if (!module || !liveActivitiesSupported()) return finish();
    module->startCoverScan(CoverDownloadTrigger::backgroundSession, std::move(finish));
  }, this);
  for (const auto& refresh : waiting) {
    if (!liveActivitiesSupported()) {
      refresh->finish();
      continue;
    }
    startCoverScan(CoverDownloadTrigger::backgroundSession, [refresh] { refresh->finish(); });
  }
}

void ActivityControllerModule::detachBackgroundCovers() {
  // No background-session completion may wait on a module that is gone; a
  // newer module's hand-over stays.
  for (const auto& refresh : CoverBackgroundSession::shared().detachModule(this)) refresh->finish();
}

void ActivityControllerModule::saveImageToSharedGroup(const std::string& urlString, const platform::Promise& promise) {
  platform::spawnTask([self = self(), urlString, promise] {
    const CoverDownloadResult result = CoverStore::shared().download(urlString, CoverDownloadTrigger::app, std::nullopt);
    ActivitySaveImageResponse response;
    if (result.succeeded() && result.fileName) {
      response.path = result.fileName;
      response.isSuccess = true;
    } else {
      response.message = result.message.value_or("Failed to download image.");
    }
    promise.resolve(response.toValue());
  });
}

}  // namespace tessaly
