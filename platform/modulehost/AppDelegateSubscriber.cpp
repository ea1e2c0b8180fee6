#include "platform/modulehost/AppDelegateSubscriber.h"

namespace platform {

bool& AppDelegateSubscriber::notAnswered() {
  thread_local bool flag = false;
  return flag;
}

void AppDelegateSubscriber::appDelegateWillBeginInitialization() { notAnswered() = true; }
bool AppDelegateSubscriber::willFinishLaunching(Application&, const std::optional<LaunchOptions>&) {
  notAnswered() = true;
  return false;
}
bool AppDelegateSubscriber::didFinishLaunching(Application&, const std::optional<LaunchOptions>&) {
  notAnswered() = true;
  return false;
}
void AppDelegateSubscriber::didBecomeActive(Application&) { notAnswered() = true; }
void AppDelegateSubscriber::willResignActive(Application&) { notAnswered() = true; }
void AppDelegateSubscriber::didEnterBackground(Application&) { notAnswered() = true; }
void AppDelegateSubscriber::willEnterForeground(Application&) { notAnswered() = true; }
void AppDelegateSubscriber::willTerminate(Application&) { notAnswered() = true; }
void AppDelegateSubscriber::didReceiveMemoryWarning(Application&) { notAnswered() = true; }
void AppDelegateSubscriber::handleEventsForBackgroundURLSession(Application&, const std::string&, VoidCompletion) {
  notAnswered() = true;
}
void AppDelegateSubscriber::didRegisterForRemoteNotifications(Application&, const std::vector<std::uint8_t>&) {
  notAnswered() = true;
}
void AppDelegateSubscriber::didFailToRegisterForRemoteNotifications(Application&, const Error&) {
  notAnswered() = true;
}
void AppDelegateSubscriber::didReceiveRemoteNotification(Application&, const Json&, FetchCompletion) {
  notAnswered() = true;
}
bool AppDelegateSubscriber::willContinueUserActivity(Application&, const std::string&) {
  notAnswered() = true;
  return false;
}
bool AppDelegateSubscriber::continueUserActivity(Application&, const UserActivity&, RestorationHandler) {
  notAnswered() = true;
  return false;
}
void AppDelegateSubscriber::didUpdateUserActivity(Application&, const UserActivity&) { notAnswered() = true; }
void AppDelegateSubscriber::didFailToContinueUserActivity(Application&, const std::string&, const Error&) {
  notAnswered() = true;
}
void AppDelegateSubscriber::performActionForShortcutItem(Application&, const ShortcutItem&, BoolCompletion) {
  notAnswered() = true;
}
void AppDelegateSubscriber::performFetch(Application&, FetchCompletion) { notAnswered() = true; }
bool AppDelegateSubscriber::openURL(Application&, const URL&, const OpenURLOptions&) {
  notAnswered() = true;
  return false;
}
InterfaceOrientationMask AppDelegateSubscriber::supportedInterfaceOrientations(Application&,
                                                                               const std::shared_ptr<Window>&) {
  notAnswered() = true;
  return 0;
}

}  // namespace platform
