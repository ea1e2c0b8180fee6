#pragma once
// A native screen that shows one React Native module, for the host's UIKit
// navigation. Its view is the root view that ReactNativeHostManager loads in
// viewDidLoad (by the manager's rules, every load after the first in the
// process rebuilds React Native); a failed load keeps the plain view and
// writes two lines to standard output. From the end of viewDidLoad until it
// is released the controller observes the default notification center's
// "popToNative" (pops its navigation controller, animated as "animated"
// says) and "setNativeBackEnabled" (switches the navigation back gestures to
// "enabled"); the handlers run on the posting thread, only read the user
// info there, and do the navigation in blocks queued on the main queue that
// hold the controller weakly. Runtime name "TessalyRN.ReactNativeViewController",
// with the class method "initWithModuleName:initialProps:launchOptions:"
// (arguments std::string, std::optional<Json>, std::optional<Json>; answers
// std::shared_ptr<ReactNativeViewController>) and the instance methods
// "popToNative:" and "setNativeBackEnabled:" (argument a Notification, no
// answer). Main thread only, but for the notification handlers.
#include <optional>
#include <string>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Coder.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ViewController.h"

namespace tessaly {

inline constexpr const char* kReactNativeViewControllerRuntimeName = "TessalyRN.ReactNativeViewController";
inline constexpr const char* kPopToNativeNotification = "popToNative";
inline constexpr const char* kSetNativeBackEnabledNotification = "setNativeBackEnabled";

class ReactNativeViewController : public platform::ViewController {
public:
  ReactNativeViewController(std::string moduleName, std::optional<platform::Json> initialProps,
                            std::optional<platform::Json> launchOptions);
  // Not supported: both stop the process.
  explicit ReactNativeViewController(const platform::Coder& coder);
  ReactNativeViewController(const std::optional<std::string>& nibName, const platform::Bundle* bundle);

  MAIN_THREAD_ONLY const std::string& moduleName() const { CHECK_ON_MAIN_THREAD(); return moduleName_; }
  MAIN_THREAD_ONLY const std::optional<platform::Json>& initialProps() const { CHECK_ON_MAIN_THREAD(); return initialProps_; }
  MAIN_THREAD_ONLY const std::optional<platform::Json>& launchOptions() const { CHECK_ON_MAIN_THREAD(); return launchOptions_; }

  // Any thread: the notification handlers run on the posting thread.
  virtual void popToNative(const platform::Notification& notification);
  // Any thread, as above.
  virtual void setNativeBackEnabled(const platform::Notification& notification);

  // Any thread: the runtime asks it for lookups.
  std::string runtimeClassName() const override { return kReactNativeViewControllerRuntimeName; }

protected:
  void viewDidLoad() override;

private:
  const std::string moduleName_;
  const std::optional<platform::Json> initialProps_;
  const std::optional<platform::Json> launchOptions_;
};

}  // namespace tessaly
