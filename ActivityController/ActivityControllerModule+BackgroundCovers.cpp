// The module's side of the background cover session: a saved background
// cover asks the module for a scan, and the module finishes the refresh once
// that scan has ended.
#include "ActivityController/ActivityControllerModule.h"
#include "ActivityController/CoverBackgroundSession.h"
#include "ActivityController/LiveActivitySupport.h"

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

}  // namespace tessaly
