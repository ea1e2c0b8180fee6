// The brownfield host app's side: its own module provider (which adds the
// two brownfield modules to the framework's), its navigation with a native
// home screen and a few gesture recognisers of its own, React Native
// screens pushed in that navigation or presented as SwiftUI views, and its
// use of BrownfieldMessaging and BrownfieldState.
#include <map>
#include <memory>

#include "TessalyRN/ReactNativeView.h"
#include "TessalyRN/ReactNativeViewController.h"
#include "brownfield/BrownfieldMessaging.h"
#include "brownfield/BrownfieldState.h"
#include "brownfield/ExpoBrownfieldModule.h"
#include "brownfield/ExpoBrownfieldStateModule.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/modulehost/ModulesProvider.h"
#include "platform/reactnative/RootView.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/swiftui/HostingController.h"
#include "platform/uikit/NavigationController.h"
#include "sim/ScenarioError.h"
#include "sim/ScenarioFields.h"
#include "sim/BrownfieldHost.h"

namespace sim {
using platform::Json;

namespace {

// The key of the native root screen in host().screens; stack() and the navigation lines report it
// under this name.
constexpr const char* kHomeScreen = "HostHome";

// The host's provider: the framework's lists, plus the brownfield modules.
class HostModulesProvider final : public platform::ModulesProvider {
public:
  // The framework's classes come first, followed by the two brownfield modules. If no framework
  // provider class is registered, the list holds only those two.
  std::vector<platform::ModuleClass> getModuleClasses() override {
    auto classes = frameworkProvider() ? frameworkProvider()->getModuleClasses() : std::vector<platform::ModuleClass>{};
    classes.push_back({"ExpoBrownfieldModule", [] { return std::make_shared<tessaly::ExpoBrownfieldModule>(); }});
    classes.push_back(
        {"ExpoBrownfieldStateModule", [] { return std::make_shared<tessaly::ExpoBrownfieldStateModule>(); }});
    return classes;
  }
  std::vector<platform::SubscriberClass> getAppDelegateSubscribers() override {
    return frameworkProvider() ? frameworkProvider()->getAppDelegateSubscribers()
                               : std::vector<platform::SubscriberClass>{};
  }

private:
  // Looks up the unqualified provider name; registerHostModulesProvider files the host's own
  // provider under the bundle-qualified name, a different key. Each call makes a fresh instance.
  static std::shared_ptr<platform::ModulesProvider> frameworkProvider() {
    auto cls = platform::ClassRegistry::lookup(platform::kModulesProviderClassName);
    return cls ? std::dynamic_pointer_cast<platform::ModulesProvider>(cls->makeInstance()) : nullptr;
  }
};

// Process-wide state shared by every brownfield action and the callbacks they register. `out` is
// set by each brownfieldAction, and write() drops lines until it is set.
struct Host {
  OutputWriter* out = nullptr;
  std::shared_ptr<platform::NavigationController> navigation;
  platform::Subscription transitions;
  // Screens by name, weakly: the navigation and the presentations own them.
  std::map<std::string, std::weak_ptr<platform::ViewController>> screens;
  // Strong references that keep a SwiftUI presentation alive until its dismissal posts the erase.
  std::map<std::string, std::shared_ptr<platform::swiftui::HostingController>> presented;
  // Scenario listener name to the id BrownfieldMessaging handed out, which removeListener needs.
  std::map<std::string, std::string> listeners;
  std::map<std::string, platform::combine::AnyCancellable> subscriptions;
};

Host& host() {
  // Allocated once and never deleted, so the state is not destroyed at exit.
  static auto* h = new Host;
  return *h;
}

void write(const Json& line) {
  if (host().out) host().out->write(line);
}

// A linear search over the named screens. A controller not shown through show(), or one whose
// entry has been replaced, reports as "unnamed".
std::string screenName(const std::shared_ptr<platform::ViewController>& controller) {
  for (const auto& [name, weak] : host().screens) {
    if (weak.lock() == controller) return name;
  }
  return "unnamed";
}

// Created on first use with the native home screen as root and three recognisers on its view. The
// transition listener is registered once, and its Subscription is kept in host() so it keeps
// reporting.
platform::NavigationController& navigation() {
  auto& h = host();
  if (!h.navigation) {
    auto home = std::make_shared<platform::ViewController>();
    h.screens[kHomeScreen] = home;
    h.navigation = platform::NavigationController::make(home);
    for (const char* kind : {"pan", "tap", "longPress"}) {
      h.navigation->view()->addGestureRecognizer(platform::makeGestureRecognizer(kind));
    }
    h.transitions = h.navigation->transitions().addListener([](const platform::NavigationTransition& t) {
      const bool pop = t.kind == platform::NavigationTransition::Kind::Pop;
      // A push of a screen named "Profile" with animation writes {"navigation": {"pushed":
      // "Profile", "animated": true}}.
      write({{"navigation", {{pop ? "popped" : "pushed", screenName(t.controller.lock())}, {"animated", t.animated}}}});
    });
  }
  return *h.navigation;
}

// An absent or null key gives no value, and any other non-object throws.
std::optional<Json> objectOrNone(const Json& options, const char* key) {
  auto it = options.find(key);
  if (it == options.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) throw ScenarioError(std::string("\"") + key + "\" must be an object");
  return *it;
}

// Defaults are name = module, as = "navigation" and animated = true. Every field is validated
// before any screen is created, so a refused line shows nothing.
void show(const Json& options) {
  const std::string module = requiredString(options, "show");
  const std::string name = stringField(options, "name").value_or(module);
  const std::string as = stringField(options, "as").value_or("navigation");
  const bool animated = boolField(options, "animated").value_or(true);
  auto props = objectOrNone(options, "initialProps");
  auto launchOptions = objectOrNone(options, "launchOptions");
  // A name can be reused once its screen has been released, for example after it was popped and no
  // presentation holds it.
  if (auto existing = host().screens.find(name); existing != host().screens.end() && !existing->second.expired()) {
    throw ScenarioError("a screen named \"" + name + "\" is shown already");
  }
  std::shared_ptr<platform::ViewController> loaded;
  if (as == "navigation") {
    // The navigation screen gets the optionals as given, while the SwiftUI view below gets empty
    // objects in place of missing ones.
    auto screen = std::make_shared<tessaly::ReactNativeViewController>(module, props, launchOptions);
    host().screens[name] = screen;
    navigation().pushViewController(screen, animated ? platform::Animated::Yes : platform::Animated::No);
    loaded = screen;
  } else if (as == "swiftui") {
    // Presented over the host's navigation; a dismissal ends the presentation.
    auto view = std::make_shared<tessaly::ReactNativeView>(module, props.value_or(Json::object()),
                                                           launchOptions.value_or(Json::object()));
    // The erase is posted to the main queue rather than done here, so the hosting controller
    // running this callback is not released from inside it.
    auto hosting = std::make_shared<platform::swiftui::HostingController>(view, [name] {
      write({{"swiftui", {{"dismissed", name}}}});
      platform::MainQueue::shared().post([name] { host().presented.erase(name); });
    });
    host().screens[name] = hosting;
    host().presented[name] = hosting;
    // Touching view() makes the hosting controller load before its hosted controller is read.
    hosting->view();
    loaded = hosting->hostedController();
  } else {
    throw ScenarioError("\"as\" must be \"navigation\" or \"swiftui\"");
  }
  // "rootView" when the loaded controller's view is a React Native RootView. It is "plain"
  // otherwise, including when nothing was loaded.
  const bool reactView = loaded && std::dynamic_pointer_cast<platform::RootView>(loaded->view()) != nullptr;
  write({{"brownfield", {{"shown", name}, {"module", module}, {"as", as}, {"view", reactView ? "rootView" : "plain"}}}});
}

// Lists the navigation view's recognisers in the order it gives them. The one that is the
// interactive pop recogniser also carries "interactivePop": true.
Json gestures() {
  auto& nav = navigation();
  Json list = Json::array();
  for (const auto& recognizer : nav.view()->gestureRecognizers()) {
    Json entry = {{"kind", recognizer->kind()}, {"enabled", recognizer->isEnabled()}};
    if (recognizer == nav.interactivePopGestureRecognizer()) entry["interactivePop"] = true;
    list.push_back(entry);
  }
  return list;
}

// Names the controllers in the navigation's own order, starting from the home screen the first
// call creates.
Json stack() {
  Json names = Json::array();
  for (const auto& controller : navigation().viewControllers()) names.push_back(screenName(controller));
  return names;
}

// An absent or null "value" becomes an empty SharedValue. Any other JSON passes through as it is.
tessaly::SharedValue valueField(const Json& options) {
  auto it = options.find("value");
  if (it == options.end() || it->is_null()) return std::nullopt;
  return *it;
}

}  // namespace

// With a bundle named "Host", the provider is registered as "Host." followed by
// kModulesProviderClassName. Without a bundle name the call throws and registers nothing.
void registerHostModulesProvider() {
  const auto name = platform::Bundle::main().bundleName();
  if (!name) throw ScenarioError("the main bundle has no name to qualify the host's provider");
  platform::ClassRegistry::registerClass(*name + "." + platform::kModulesProviderClassName,
                                         [] { return std::make_shared<HostModulesProvider>(); });
}

// The writer's address is kept for every later callback, so it must outlive them. Keys are tried
// in a fixed order and the first present one wins: a line with both "show" and "get" only shows.
void brownfieldAction(const Json& options, OutputWriter& out) {
  host().out = &out;
  if (options.contains("show")) return show(options);
  if (options.contains("gestures")) return write({{"gestures", gestures()}});
  if (options.contains("stack")) return write({{"navigation", {{"stack", stack()}}}});
  if (options.contains("post")) {
    const std::string name = requiredString(options, "post");
    // Only the two known notification names are posted. A given "userInfo" must be an object, and
    // an absent one is sent as {}.
    if (name != tessaly::kPopToNativeNotification && name != tessaly::kSetNativeBackEnabledNotification) {
      throw ScenarioError("\"post\" must be \"popToNative\" or \"setNativeBackEnabled\"");
    }
    platform::NotificationCenter::defaultCenter().post(name, nullptr, objectOrNone(options, "userInfo").value_or(Json::object()));
    return;
  }
  if (options.contains("addListener")) {
    const std::string name = requiredString(options, "addListener");
    // Names must be unique, since each maps to exactly one id for removal.
    if (host().listeners.count(name)) throw ScenarioError("a listener named \"" + name + "\" exists already");
    const std::string id = tessaly::BrownfieldMessaging::addListener(
        [name](const Json& message) { write({{"listener", {{"name", name}, {"message", message}}}}); });
    host().listeners[name] = id;
    return write({{"brownfield", {{"listener", name}, {"id", id}}}});
  }
  if (options.contains("removeListener")) {
    // An unknown name removes an id that was never handed out: no effect.
    const std::string name = requiredString(options, "removeListener");
    auto it = host().listeners.find(name);
    tessaly::BrownfieldMessaging::removeListener(it == host().listeners.end() ? name : it->second);
    if (it != host().listeners.end()) host().listeners.erase(it);
    return;
  }
  if (options.contains("sendMessage")) {
    const auto message = objectOrNone(options, "sendMessage");
    // A null or absent "sendMessage" also ends up here, because objectOrNone gives no value for
    // both.
    if (!message) throw ScenarioError("\"sendMessage\" must be an object");
    return tessaly::BrownfieldMessaging::sendMessage(*message);
  }
  if (options.contains("get")) {
    const std::string key = requiredString(options, "get");
    return write({{"state", {{"key", key}, {"value", tessaly::javaScriptValue(tessaly::BrownfieldState::get(key))}}}});
  }
  // Setting writes no line of its own; any subscribers report the change.
  if (options.contains("set")) return tessaly::BrownfieldState::set(requiredString(options, "set"), valueField(options));
  if (options.contains("subscribe")) {
    const std::string key = requiredString(options, "subscribe");
    const std::string name = stringField(options, "name").value_or(key);
    // Subscribing again under an existing name replaces the stored cancellable, which releases the
    // earlier subscription. With no "name", the key itself is the subscription's name.
    host().subscriptions[name] = tessaly::BrownfieldState::subscribe(key, [name, key](const tessaly::SharedValue& v) {
      write({{"subscriber", {{"name", name}, {"key", key}, {"value", tessaly::javaScriptValue(v)}}}});
    });
    return;
  }
  if (options.contains("unsubscribe")) {
    host().subscriptions.erase(requiredString(options, "unsubscribe"));  // released: cancelled
    return;
  }
  if (options.contains("delete")) {
    const std::string key = requiredString(options, "delete");
    return write(
        {{"state", {{"key", key}, {"deleted", tessaly::javaScriptValue(tessaly::BrownfieldState::deleteKey(key))}}}});
  }
  // Reached when the line carries none of the known action keys.
  throw ScenarioError("unknown brownfield action");
}

}  // namespace sim
