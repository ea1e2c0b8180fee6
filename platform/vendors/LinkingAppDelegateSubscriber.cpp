/*
 * Records each URL that reaches the app through an open-URL call or a user activity's web page
 * URL. It returns false each time, so the URL stays unclaimed.
 */
#include "platform/vendors/LinkingAppDelegateSubscriber.h"

#include "platform/dispatch/ThreadChecker.h"

namespace platform {

CallRecorder<std::string>& LinkingAppDelegateSubscriber::urls() {
  static auto* recorder = new CallRecorder<std::string>;
  return *recorder;
}

bool LinkingAppDelegateSubscriber::openURL(Application&, const URL& url, const OpenURLOptions&) {
  CHECK_ON_MAIN_THREAD();
  urls().record(url.absoluteString());
  // False leaves the URL unhandled for the next subscriber in the chain.
  return false;
}

bool LinkingAppDelegateSubscriber::continueUserActivity(Application&, const UserActivity& activity,
                                                        RestorationHandler) {
  CHECK_ON_MAIN_THREAD();
  // An activity without a web page URL records nothing.
  if (activity.webpageURL) urls().record(activity.webpageURL->absoluteString());
  return false;
}

}  // namespace platform
