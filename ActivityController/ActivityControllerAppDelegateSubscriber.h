#pragma once
// The live-activity controller's application-delegate subscriber: it hands
// the system's completion handler for the background cover session's events
// to that session. Main thread only, as every subscriber callback.
#include "platform/dispatch/ThreadRestriction.h"
#include "platform/modulehost/AppDelegateSubscriber.h"

namespace tessaly {

class ActivityControllerAppDelegateSubscriber final : public platform::AppDelegateSubscriber {
public:
  MAIN_THREAD_ONLY void handleEventsForBackgroundURLSession(platform::Application& app, const std::string& identifier,
                                           VoidCompletion completion) override;
};

}  // namespace tessaly
