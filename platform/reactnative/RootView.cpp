/*
 * Answers key-value reads for the loading view and posts the content-did-appear notification with
 * this view as object.
 */
#include "platform/reactnative/RootView.h"

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactnative/ReactNotifications.h"

namespace platform {

std::any RootView::valueForKey(const std::string& key) const {
  CHECK_ON_MAIN_THREAD();
  // Unknown keys and an unset loading view both give an empty std::any.
  if (key == "loadingView" && loadingView_) return loadingView_;
  return {};
}

void RootView::contentDidAppear() {
  CHECK_ON_MAIN_THREAD();
  NotificationCenter::defaultCenter().post(kReactContentDidAppearNotification, this);
}

}  // namespace platform
