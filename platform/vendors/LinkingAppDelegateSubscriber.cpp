#include "platform/vendors/LinkingAppDelegateSubscriber.h"

namespace platform {

CallRecorder<std::string>& LinkingAppDelegateSubscriber::urls() {
  static auto* recorder = new CallRecorder<std::string>;
  return *recorder;
}

bool LinkingAppDelegateSubscriber::openURL(Application&, const URL& url, const OpenURLOptions&) {
  urls().record(url.absoluteString());
  return false;
}

bool LinkingAppDelegateSubscriber::continueUserActivity(Application&, const UserActivity& activity,
                                                        RestorationHandler) {
  if (activity.webpageURL) urls().record(activity.webpageURL->absoluteString());
  return false;
}

}  // namespace platform
