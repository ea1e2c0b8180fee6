/*
 * Finds the JavaScript bundle in the framework's bundle. When it is missing, lists the other
 * bundles there and ends the process.
 */
#include "TessalyRN/ReactNativeDelegate.h"

#include <string>

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/Bundle.h"

namespace tessaly {

std::optional<platform::URL> ReactNativeDelegate::bundleURL() {
  CHECK_ON_MAIN_THREAD();
  // The framework's bundle, not the app's: the JavaScript ships inside the framework.
  auto& bundle = platform::Bundle::framework();
  if (auto url = bundle.urlForResource("main", "jsbundle")) return url;
  // Example listing: "- a.jsbundle\n- b.jsbundle", or "None" when there are none.
  std::string listing;
  for (const auto& url : bundle.urlsForResources("jsbundle")) {
    if (!listing.empty()) listing += "\n";
    listing += "- " + url.lastPathComponent();
  }
  if (listing.empty()) listing = "None";
  platform::fatalError("Cannot find `main.jsbundle` in the XCFramework bundle\nAvailable JS bundles:\n" + listing);
}

std::optional<platform::URL> ReactNativeDelegate::sourceURLForBridge(const platform::Bridge& bridge) {
  CHECK_ON_MAIN_THREAD();
  // The bridge's own URL wins; the framework bundle is only the fallback.
  if (bridge.bundleURL) return bridge.bundleURL;
  return bundleURL();
}

}  // namespace tessaly
