#pragma once
// The linking package's application-delegate subscriber, as a recording
// stand-in: it notes every URL that reaches the chain (open URL, and a user
// activity's web-page URL) and claims none of them, so React Native's
// linking still receives them. Main thread only, like every subscriber callback.
#include <string>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/foundation/CallRecorder.h"
#include "platform/modulehost/AppDelegateSubscriber.h"

namespace platform {

class LinkingAppDelegateSubscriber final : public AppDelegateSubscriber {
public:
  MAIN_THREAD_ONLY bool openURL(Application& app, const URL& url, const OpenURLOptions& options) override;
  MAIN_THREAD_ONLY bool continueUserActivity(Application& app, const UserActivity& activity, RestorationHandler handler) override;

  // The URLs seen, in order. Any thread, like every recorder.
  static CallRecorder<std::string>& urls();
};

}  // namespace platform
