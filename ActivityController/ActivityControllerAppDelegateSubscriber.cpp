/*
 * Hands the system's completion for a background URL session to the shared cover session when the
 * identifier is that session's, which calls it once its events are handled; any other identifier
 * is completed here at once.
 */
#include "ActivityController/ActivityControllerAppDelegateSubscriber.h"

#include "ActivityController/CoverBackgroundSession.h"
#include "platform/dispatch/ThreadChecker.h"

namespace tessaly {

void ActivityControllerAppDelegateSubscriber::handleEventsForBackgroundURLSession(platform::Application&,
                                                                                  const std::string& identifier,
                                                                                  VoidCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  if (identifier == backgroundSessionIdentifier()) {
    CoverBackgroundSession::shared().handleEvents(std::move(completion));
    return;
  }
  if (completion) completion();
}

}  // namespace tessaly
