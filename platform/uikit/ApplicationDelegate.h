#pragma once
// UIKit's application-delegate protocol. The application holds its delegate
// as a runtime object; the simulated system (SystemEvents) calls these on
// the main thread when the delegate is one. The defaults stand for a
// delegate that does not implement a callback: launches go on (true), URLs
// and user activities are not handled (false), completion handlers are not
// called, orientations are the phone's default, and no scene configuration
// is given (UIKit then reads the scene manifest). The main thread is the
// caller's promise: SystemEvents checks it; these defaults do not. The
// callbacks come from one list (ApplicationDelegateCallbacks.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/runtime/RuntimeObject.h"
#include "platform/uikit/ApplicationDelegateCallbacks.h"
#include "platform/uikit/SceneConfiguration.h"
#include "platform/uikit/SceneConnectionOptions.h"
#include "platform/uikit/SceneSession.h"
#include "platform/uikit/UIKitTypes.h"

namespace platform {

class ApplicationDelegate : public RuntimeObject {
public:
  using VoidCompletion = std::function<void()>;
  using FetchCompletion = std::function<void(BackgroundFetchResult)>;
  using BoolCompletion = std::function<void(bool)>;

// What a delegate answers for a callback that it does not implement, by the
// callback's kind.
#define PLATFORM_NOT_IMPLEMENTED_Launch(Result) return true;
#define PLATFORM_NOT_IMPLEMENTED_Notice(Result)
#define PLATFORM_NOT_IMPLEMENTED_Question(Result) return false;
#define PLATFORM_NOT_IMPLEMENTED_Completion(Result) return Result();
#define PLATFORM_NOT_IMPLEMENTED_Orientations(Result) return kOrientationAllButUpsideDown;
#define PLATFORM_DECLARE_DELEGATE_CALLBACK(Kind, Result, name, Parameters, Arguments) \
  virtual Result name Parameters { PLATFORM_NOT_IMPLEMENTED_##Kind(Result) }
  PLATFORM_APPLICATION_DELEGATE_CALLBACKS(PLATFORM_DECLARE_DELEGATE_CALLBACK)
#undef PLATFORM_DECLARE_DELEGATE_CALLBACK
#undef PLATFORM_NOT_IMPLEMENTED_Launch
#undef PLATFORM_NOT_IMPLEMENTED_Notice
#undef PLATFORM_NOT_IMPLEMENTED_Question
#undef PLATFORM_NOT_IMPLEMENTED_Completion
#undef PLATFORM_NOT_IMPLEMENTED_Orientations

  virtual std::optional<SceneConfiguration> configurationForConnecting(Application& app, const SceneSession& session,
                                                                       const SceneConnectionOptions& options) {
    return std::nullopt;
  }
};

}  // namespace platform
