// The host application's side: the whole-app launch through the framework's
// delegate, the brownfield start, the application transitions, and the
// recording stand-ins of the host's and the vendors' classes.
#include <memory>

#include "TessalyRN/ReactNativeHostManager.h"
#include "TessalyRN/TessalyRNAppDelegate.h"
#include "TessalyRN/VendorClasses.h"
#include "platform/reactnative/RootView.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/SystemEvents.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "sim/ScenarioError.h"
#include "sim/ScenarioFields.h"
#include "sim/AppLaunch.h"
#include "sim/BrownfieldHost.h"

namespace sim {
using platform::Json;

namespace {

// The brownfield host keeps the view it loaded, as its screen would.
std::shared_ptr<platform::View>& brownfieldView() {
  // Stays null until launchBrownfield stores the loaded view, and is then kept for the rest of the
  // process.
  static std::shared_ptr<platform::View> view;
  return view;
}

// The brownfield view wins when it is a RootView. Otherwise this uses the root controller's view
// of the framework delegate's window, and returns null when any link in that chain is missing or
// of another type.
std::shared_ptr<platform::RootView> shownRootView() {
  if (auto view = std::dynamic_pointer_cast<platform::RootView>(brownfieldView())) return view;
  auto delegate = std::dynamic_pointer_cast<tessaly::TessalyRNAppDelegate>(platform::SystemEvents::delegate());
  if (!delegate || !delegate->window() || !delegate->window()->rootViewController()) return nullptr;
  return std::dynamic_pointer_cast<platform::RootView>(delegate->window()->rootViewController()->view());
}

void registerRecordingClass(const std::string& name, const std::vector<std::string>& selectors,
                            const std::function<void(const std::string&, const std::string&)>& report) {
  // Each listed selector becomes a class method that only reports the class name and selector and
  // returns an empty std::any, so calls from the code under test are recorded without any other
  // effect.
  auto cls = platform::ClassRegistry::registerClass(name);
  for (const auto& selector : selectors) {
    cls->addClassMethod(selector, [report](const std::shared_ptr<platform::RuntimeClass>& c, const std::string& sel,
                                           const platform::MethodArguments&) -> std::any {
      report(c->name(), sel);
      return {};
    });
  }
}

}  // namespace

// Registers recording classes under four vendor class names, each with the selectors listed beside
// it, so that later lookups of those names find them.
void registerHostClasses(const std::function<void(const std::string&, const std::string&)>& report) {
  namespace v = tessaly::vendor;
  registerRecordingClass(v::kLaunchHealthClass,
                         {v::kLaunchStarted, v::kLaunchedInBackground, v::kLaunchedInForeground, v::kBecameHealthy},
                         report);
  registerRecordingClass(v::kFirebaseAppCheckClass, {v::kFirebaseAppCheckSharedInstance}, report);
  registerRecordingClass(v::kFirebaseAppClass, {v::kFirebaseConfigure}, report);
  registerRecordingClass(v::kBranchClass, {v::kBranchInitSession, v::kBranchOpenURL, v::kBranchContinueUserActivity},
                         report);
}

void launchWholeApp(const std::optional<Json>& launchOptions, bool background) {
  // The delegate is installed by class name; if that fails, no launch takes place.
  if (!platform::SystemEvents::installDelegate("TessalyRNAppDelegate")) {
    throw ScenarioError("no application delegate class TessalyRNAppDelegate");
  }
  // The background flag picks the launch placement, and the launch options are passed on to the
  // launch.
  platform::SystemEvents::launch(launchOptions, background ? platform::LaunchPlacement::Background
                                                           : platform::LaunchPlacement::Foreground);
}

void launchBrownfield(const std::optional<Json>& launchOptions) {
  // The host modules provider is registered before the manager initializes. Then the view "main"
  // is loaded with an empty optional as its second argument.
  registerHostModulesProvider();
  auto& manager = tessaly::ReactNativeHostManager::shared();
  manager.initialize();
  brownfieldView() = manager.loadView("main", std::nullopt, launchOptions);
}

void applicationTransition(const std::string& transition, const Json& line) {
  using platform::SystemEvents;
  if (transition == "resignActive") {
    SystemEvents::resignActive();
  } else if (transition == "enterBackground") {
    SystemEvents::enterBackground();
  } else if (transition == "enterForeground") {
    SystemEvents::enterForeground();
  } else if (transition == "becomeActive") {
    SystemEvents::becomeActive();
  } else if (transition == "terminate") {
    SystemEvents::terminate();
  } else if (transition == "memoryWarning") {
    SystemEvents::memoryWarning();
  } else if (transition == "contentDidAppear") {
    // React Native has drawn its first content.
    auto view = shownRootView();
    // Fails when no root view can be found, e.g. before any launch.
    if (!view) throw ScenarioError("no React Native root view is shown");
    view->contentDidAppear();
  } else if (transition == "expireBackgroundTime") {
    // The system's background time is up: every background task expires.
    platform::Application::shared().expireBackgroundTasks();
  } else if (transition == "openURL") {
    const std::string text = requiredString(line, "url");
    auto url = platform::URL::parse(text);
    // Text that URL::parse rejects fails the line, with the text quoted in the error.
    if (!url) throw ScenarioError("\"url\" does not parse: " + text);
    SystemEvents::openURL(*url);
  } else {
    // Transition names are exact, case-sensitive texts; any other name fails the line.
    throw ScenarioError("unknown app transition " + transition);
  }
}

}  // namespace sim
