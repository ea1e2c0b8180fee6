/*
 * Implements ReactNativeViewController and registers it with the runtime class registry during
 * static initialisation. The registry entries unpack std::any arguments and forward them to the
 * constructor or to the two notification handlers. viewDidLoad loads the root view from the shared
 * host manager and then subscribes both handlers to the default center. The handlers read the user
 * info on the posting thread and queue the navigation work on the main queue through a weak
 * reference, so a controller released before the block runs does nothing.
 */
#include "TessalyRN/ReactNativeViewController.h"

#include <exception>

#include "TessalyRN/LoadViewError.h"
#include "TessalyRN/ReactNativeHostManager.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/log/LogSink.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/UnimplementedInitializer.h"
#include "platform/uikit/NavigationController.h"

namespace tessaly {
namespace {

// A user-info value as a Boolean: true and false, or a number that holds
// exactly 0 or 1; anything else does not convert.
std::optional<bool> booleanValue(const platform::Json& userInfo, const char* key) {
  // Non-object user info, a missing key, strings and null all give none; for example {"animated":
  // 1} gives true and {"animated": 2} gives none.
  if (!userInfo.is_object()) return std::nullopt;
  auto it = userInfo.find(key);
  if (it == userInfo.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) {
    // Integers and floats compare alike as doubles: 0 and 0.0 give false, 1 and 1.0 give true, and
    // 0.5 gives none.
    const double number = it->get<double>();
    if (number == 0) return false;
    if (number == 1) return true;
  }
  return std::nullopt;
}

// Runs once, during static initialisation of this unit; the constant exists only to force the
// registration.
const bool viewControllerRegistered = [] {
  auto cls = platform::ClassRegistry::registerClass(kReactNativeViewControllerRuntimeName);
  cls->addClassMethod("initWithModuleName:initialProps:launchOptions:",
                      [](const auto&, const auto&, const platform::MethodArguments& args) -> std::any {
                        // A wrong argument count, or any argument whose exact type differs,
                        // answers an empty std::any instead of a controller; pointer any_cast does
                        // no conversion, so a const char* name fails.
                        if (args.size() != 3) return {};
                        const auto* name = std::any_cast<std::string>(&args[0]);
                        const auto* props = std::any_cast<std::optional<platform::Json>>(&args[1]);
                        const auto* options = std::any_cast<std::optional<platform::Json>>(&args[2]);
                        if (!name || !props || !options) return {};
                        return std::make_shared<ReactNativeViewController>(*name, *props, *options);
                      });
  // The handlers also answer runtime messages under their selectors, as the
  // phone's would; the notification center calls the member functions.
  using Handler = void (ReactNativeViewController::*)(const platform::Notification&);
  // Both selectors share one body that binds a member-function pointer, so another handler with
  // the same signature needs only another pair here.
  for (const auto& [selector, handler] : {std::pair<const char*, Handler>{"popToNative:", &ReactNativeViewController::popToNative},
                                          {"setNativeBackEnabled:", &ReactNativeViewController::setNativeBackEnabled}}) {
    cls->addInstanceMethod(selector, [handler = handler](const std::shared_ptr<platform::RuntimeObject>& receiver,
                                                         const std::string&, const platform::MethodArguments& args) -> std::any {
      // A receiver of another class, or a call without exactly one Notification argument, is
      // ignored silently.
      auto* self = dynamic_cast<ReactNativeViewController*>(receiver.get());
      const auto* notification = args.size() == 1 ? std::any_cast<platform::Notification>(&args[0]) : nullptr;
      if (self && notification) (self->*handler)(*notification);
      return {};
    });
  }
  return true;
}();

}  // namespace

ReactNativeViewController::ReactNativeViewController(std::string moduleName, std::optional<platform::Json> initialProps,
                                                     std::optional<platform::Json> launchOptions)
    : moduleName_(std::move(moduleName)),
      initialProps_(std::move(initialProps)),
      launchOptions_(std::move(launchOptions)) {}

ReactNativeViewController::ReactNativeViewController(const platform::Coder&) {
  platform::fatalError("init(coder:) has not been implemented");
}

ReactNativeViewController::ReactNativeViewController(const std::optional<std::string>&, const platform::Bundle*) {
  platform::unimplementedInitializer("init(nibName:bundle:)", kReactNativeViewControllerRuntimeName);
}

void ReactNativeViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  try {
    // On failure the base class's view stays in place, and the observers below are still added.
    setView(ReactNativeHostManager::shared().loadView(moduleName_, initialProps_, launchOptions_));
  } catch (const LoadViewError& error) {
    platform::standardOutput("Error loading React Native view: " + error.error().description);
    platform::standardOutput(
        "Please make sure ReactNativeHostManager.shared.initialize() has been called prior to using the view "
        "controller");
  }
  // Never removed: the center stops delivering once the controller is released.
  auto self = std::static_pointer_cast<ReactNativeViewController>(shared_from_this());
  auto& center = platform::NotificationCenter::defaultCenter();
  // Observation starts only here, so notifications posted before the view first loads are missed;
  // the null sender matches posts from any object.
  center.addObserver(self, &ReactNativeViewController::popToNative, kPopToNativeNotification, nullptr);
  center.addObserver(self, &ReactNativeViewController::setNativeBackEnabled, kSetNativeBackEnabledNotification,
                     nullptr);
}

void ReactNativeViewController::popToNative(const platform::Notification& notification) {
  // A missing or unconvertible "animated" gives an unanimated pop.
  const bool animated = booleanValue(notification.userInfo, "animated").value_or(false);
  // Only a weak reference crosses to the main queue; a strong one would keep a dismissed
  // controller alive until the block ran.
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::MainQueue::shared().post([weak, animated] {
    auto self = weak.lock();
    if (!self) return;
    if (auto navigation = self->navigationController()) {
      navigation->popViewController(animated ? platform::Animated::Yes : platform::Animated::No);
    }
  });
}

void ReactNativeViewController::setNativeBackEnabled(const platform::Notification& notification) {
  const auto enabled = booleanValue(notification.userInfo, "enabled");
  // Unlike popToNative, a missing or unconvertible "enabled" does nothing at all instead of taking
  // a default.
  if (!enabled) return;
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::MainQueue::shared().post([weak, enabled = *enabled] {
    auto self = weak.lock();
    if (!self) return;
    auto navigation = self->navigationController();
    if (!navigation) return;
    const auto& interactivePop = navigation->interactivePopGestureRecognizer();
    if (interactivePop) interactivePop->setEnabled(enabled);
    // Only the navigation view's own recognisers, and of those only pans
    // (screen-edge pans are pans too); taps and the others keep their state.
    for (const auto& recognizer : navigation->view()->gestureRecognizers()) {
      // The interactive pop recognizer was already set above, so it is skipped here.
      if (recognizer == interactivePop) continue;
      if (dynamic_cast<platform::PanGestureRecognizer*>(recognizer.get())) recognizer->setEnabled(enabled);
    }
  });
}

}  // namespace tessaly
