/*
 * Shows the boot splash over the root view when the storyboard is bundled, through a class method
 * found at run time, then installs the interception that hides it.
 */
#include "TessalyRN/BootSplash.h"

#include <string>

#include "TessalyRN/BootSplashHide.h"
#include "TessalyRN/Log.h"
#include "TessalyRN/RuntimeLookup.h"
#include "TessalyRN/VendorClasses.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/Bundle.h"

namespace tessaly::BootSplash {

void showBootSplash(const std::shared_ptr<platform::View>& rootView) {
  CHECK_ON_MAIN_THREAD();
  // Without the compiled storyboard nothing is shown and no interception is installed.
  if (!platform::Bundle::main().urlForResource(kStoryboardName, "storyboardc")) {
    log(std::string("no ") + kStoryboardName + ".storyboardc in the app: no boot splash");
    return;
  }
  // When the method is not found, nothing is shown, yet the hide interception below is still
  // installed.
  if (auto show = RuntimeLookup::classMethod(vendor::kBootSplashClass, vendor::kBootSplashShow)) {
    (*show)({std::string(kStoryboardName), rootView});
  }
  platform::assertMainThread();
  BootSplashHide::installHideInterception(rootView);
  log("boot splash over the root view");
}

}  // namespace tessaly::BootSplash
