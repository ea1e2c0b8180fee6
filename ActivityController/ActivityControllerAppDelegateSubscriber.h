#pragma once
// Placeholder until the background cover session's subscriber lands: a
// subscriber that answers no callback.
#include "platform/modulehost/AppDelegateSubscriber.h"

namespace tessaly {

class ActivityControllerAppDelegateSubscriber final : public platform::AppDelegateSubscriber {
public:
  ActivityControllerAppDelegateSubscriber();
};

}  // namespace tessaly
