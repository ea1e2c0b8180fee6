#include "TessalyRN/TessalyRNReactNativeDelegate.h"

#include "platform/reactnative/RootView.h"

namespace tessaly {

void TessalyRNReactNativeDelegate::customizeRootView(const std::shared_ptr<platform::RootView>& rootView) {
  ReactNativeDelegate::customizeRootView(rootView);
}

}  // namespace tessaly
