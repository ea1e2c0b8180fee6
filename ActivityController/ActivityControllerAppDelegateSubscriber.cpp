#include "ActivityController/ActivityControllerAppDelegateSubscriber.h"

#include "ActivityController/CoverBackgroundSession.h"

namespace tessaly {

void ActivityControllerAppDelegateSubscriber::handleEventsForBackgroundURLSession(platform::Application&,
                                                                                  const std::string& identifier,
                                                                                  VoidCompletion completion) {
  if (identifier == backgroundSessionIdentifier()) {
    CoverBackgroundSession::shared().handleEvents(std::move(completion));
    return;
  }
  if (completion) completion();
}

}  // namespace tessaly
