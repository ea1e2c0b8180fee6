#pragma once
// The quick-actions package's application delegate, which the provider also
// lists as a subscriber. A minimal stand-in: it answers no callback.
#include "platform/modulehost/AppDelegateSubscriber.h"

namespace platform {

class QuickActionsAppDelegate final : public AppDelegateSubscriber {};

}  // namespace platform
