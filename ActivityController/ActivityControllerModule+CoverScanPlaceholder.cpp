// PLACEHOLDER until the cover scan lands: no scan ever runs.
#include "ActivityController/ActivityControllerModule.h"

namespace tessaly {

bool ActivityControllerModule::requestCoverScan(CoverDownloadTrigger, std::function<void()> completion) {
  if (completion) completion();
  return false;
}

void ActivityControllerModule::runCoverScan(CoverDownloadTrigger) {}

}  // namespace tessaly
