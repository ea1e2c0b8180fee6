#include "platform/reactnative/RootView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/reactnative/ReactNotifications.h"

namespace platform {

std::any RootView::valueForKey(const std::string& key) const {
  if (key == "loadingView" && loadingView_) return loadingView_;
  return {};
}

void RootView::contentDidAppear() {
  NotificationCenter::defaultCenter().post(kReactContentDidAppearNotification, this);
}

}  // namespace platform
