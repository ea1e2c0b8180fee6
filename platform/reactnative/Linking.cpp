#include "platform/reactnative/Linking.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> openURLAnswer{true};
std::atomic<bool> continueAnswer{true};
}  // namespace

CallRecorder<LinkingCall>& Linking::calls() {
  // Allocated once and never freed, so no static destructor runs for the recorder.
  static auto* recorder = new CallRecorder<LinkingCall>;
  return *recorder;
}

bool Linking::openURL(Application&, const URL& url, const OpenURLOptions& options) {
  calls().record(LinkingCall{LinkingCall::Kind::OpenURL, url.absoluteString(), options, "", false});
  return openURLAnswer.load();
}

bool Linking::continueUserActivity(Application&, const UserActivity& activity, const RestorationHandler& handler) {
  calls().record(LinkingCall{LinkingCall::Kind::ContinueUserActivity,
                             activity.webpageURL ? activity.webpageURL->absoluteString() : "", Json::object(),
                             activity.activityType, static_cast<bool>(handler)});
  return continueAnswer.load();
}

void Linking::setOpenURLAnswer(bool answer) { openURLAnswer = answer; }
void Linking::setContinueUserActivityAnswer(bool answer) { continueAnswer = answer; }

}  // namespace platform
