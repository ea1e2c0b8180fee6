#pragma once
// The framework's application-delegate base. It tells the module host's
// subscribers, in chain order, that a delegate's initialisation begins
// (each instance once, at construction), and passes twenty application
// callbacks unchanged to the subscriber manager, returning its answers (all
// of platform/uikit/ApplicationDelegateCallbacks.h).
// Completion handlers are handed on as given; this class never calls one.
// Stateless. Main thread only, like UIKit's calls.
#include <memory>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/uikit/ApplicationDelegate.h"

namespace tessaly {

class ExpoBrownfieldAppDelegate : public platform::ApplicationDelegate {
public:
  ExpoBrownfieldAppDelegate();

#define TESSALY_DECLARE_FORWARDED_CALLBACK(Kind, Result, name, Parameters, Arguments) \
  MAIN_THREAD_ONLY Result name Parameters override;
  PLATFORM_APPLICATION_DELEGATE_CALLBACKS(TESSALY_DECLARE_FORWARDED_CALLBACK)
#undef TESSALY_DECLARE_FORWARDED_CALLBACK
};

}  // namespace tessaly
