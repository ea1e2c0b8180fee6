// Scenes as the phone connects and drives them, React Native drawing into
// its root view, and the host's side of the boot splash and quick actions.
//
// {"scene": {"action": "connect", "id": "main", "role": "application" | "externalDisplay",
//            "delegate": "<class named by the host's manifest>", "urls": [...],
//            "userActivities": [...], "shortcutItem": {...}}}
// {"scene": {"action": "openURL", "id": ..., "urls": [...]}}
// {"scene": {"action": "continueUserActivity", "id": ..., "activityType": ..., "webpageURL": ...}}
// {"scene": {"action": "shortcut", "id": ..., "type": ..., "localizedTitle": ...}}
// {"draw": {"frame": [x, y, width, height], "color": "#rrggbb"}}
#include <algorithm>
#include <map>
#include <memory>

#include "TessalyRN/TessalyRNAppDelegate.h"
#include "platform/dispatch/Idle.h"
#include "platform/modulehost/AppDelegateSubscriberRegistry.h"
#include "platform/modulehost/NativeModulePackages.h"
#include "platform/reactnative/Linking.h"
#include "platform/reactnative/RootView.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/SceneDelegate.h"
#include "platform/uikit/SceneEvents.h"
#include "platform/uikit/Window.h"
#include "platform/vendors/BootSplashComponent.h"
#include "platform/vendors/QuickActionsAppDelegate.h"
#include "sim/ScenarioError.h"
#include "sim/ScenarioFields.h"
#include "sim/SceneActions.h"

namespace sim {
using platform::Json;

namespace {

// The name HostSceneDelegate is registered under in registerSceneHostClasses, and the text its
// description() reports inside angle brackets.
constexpr const char* kHostSceneDelegateClass = "HostSceneDelegate";

// The host's own scene delegate, for scenes its manifest gives to it: it
// shows a window of its own, which the host keeps for the process.
class HostSceneDelegate final : public platform::SceneDelegate {
public:
  // Makes a 393 by 852 window at the origin, attaches it to the scene cast to a WindowScene, makes
  // it key and visible, and then keeps it in hostWindows.
  void willConnect(const std::shared_ptr<platform::Scene>& scene, const platform::SceneSession&,
                   const platform::SceneConnectionOptions&) override {
    auto window = platform::Window::make({0, 0, 393, 852});
    window->setWindowScene(std::dynamic_pointer_cast<platform::WindowScene>(scene));
    window->makeKeyAndVisible();
    // The list holds a shared owner of every window made here for the rest of the process, and the
    // shown code never removes entries from it.
    hostWindows().push_back(std::move(window));
  }
  std::string description() const override { return std::string("<") + kHostSceneDelegateClass + ">"; }

private:
  static std::vector<std::shared_ptr<platform::Window>>& hostWindows() {
    // Allocated once and never deleted, so the list is never destroyed at exit and stays usable by
    // anything that runs during static destruction.
    static auto* windows = new std::vector<std::shared_ptr<platform::Window>>;
    return *windows;
  }
};

// Connected scenes keyed by the scenario's id, kept in a leaked static for the same reason as
// hostWindows. Entries are added on connect and never erased, so reusing an id is refused as
// already connected.
std::map<std::string, std::shared_ptr<platform::Scene>>& scenes() {
  static auto* s = new std::map<std::string, std::shared_ptr<platform::Scene>>;
  return *s;
}

platform::URL parseURL(const std::string& text) {
  auto url = platform::URL::parse(text);
  // An empty optional from URL::parse becomes a ScenarioError that quotes the text.
  if (!url) throw ScenarioError("URL does not parse: " + text);
  return *url;
}

std::vector<platform::URLContext> urlContexts(const Json& object) {
  std::vector<platform::URLContext> contexts;
  auto it = object.find("urls");
  if (it == object.end() || it->is_null()) return contexts;
  if (!it->is_array()) throw ScenarioError("\"urls\" must be a list");
  for (const auto& entry : *it) {
    if (entry.is_string()) {
      contexts.push_back({parseURL(entry.get<std::string>()), {}});
      continue;
    }
    if (!entry.is_object()) throw ScenarioError("each of \"urls\" must be a string or an object");
    platform::URLContext context{parseURL(requiredString(entry, "url")), {}};
    context.options.sourceApplication = stringField(entry, "sourceApplication");
    // The annotation is copied as any JSON value, but only when it is present and not null.
    if (auto a = entry.find("annotation"); a != entry.end() && !a->is_null()) context.options.annotation = *a;
    // An absent "openInPlace" counts as false.
    context.options.openInPlace = boolField(entry, "openInPlace").value_or(false);
    contexts.push_back(std::move(context));
  }
  return contexts;
}

platform::UserActivity userActivity(const Json& object) {
  // "activityType" is required. "webpageURL" is optional, but when present it must parse or the
  // line throws.
  platform::UserActivity activity{requiredString(object, "activityType"), std::nullopt};
  if (auto web = stringField(object, "webpageURL")) activity.webpageURL = parseURL(*web);
  return activity;
}

platform::ShortcutItem shortcutItem(const Json& object) {
  // The title defaults to an empty string, and the item always carries an empty JSON object.
  return {requiredString(object, "type"), stringField(object, "localizedTitle").value_or(""), Json::object()};
}

platform::SceneSessionRole role(const Json& object) {
  // A missing role means "application". Any name other than the two accepted ones throws.
  const auto name = stringField(object, "role").value_or("application");
  if (name == "application") return platform::SceneSessionRole::WindowApplication;
  if (name == "externalDisplay") return platform::SceneSessionRole::WindowExternalDisplayNonInteractive;
  throw ScenarioError("\"role\" must be \"application\" or \"externalDisplay\"");
}

std::shared_ptr<platform::Scene> namedScene(const std::string& id) {
  auto it = scenes().find(id);
  if (it == scenes().end()) throw ScenarioError("no scene \"" + id + "\" is connected");
  return it->second;
}

// Walks from the application delegate to its window, then its root view controller, then that
// controller's view. It returns null at the first missing link, when the delegate is not a
// TessalyRNAppDelegate, or when the view is not a RootView.
std::shared_ptr<platform::View> shownRootView() {
  auto delegate = std::dynamic_pointer_cast<tessaly::TessalyRNAppDelegate>(platform::Application::shared().delegate());
  if (!delegate || !delegate->window() || !delegate->window()->rootViewController()) return nullptr;
  return std::dynamic_pointer_cast<platform::RootView>(delegate->window()->rootViewController()->view());
}

platform::ColorRGBA color(const Json& object) {
  // The color defaults to white. Each hex pair is scaled to 0..1: "#ff8000" gives 255/255 = 1,
  // 128/255 ≈ 0.502 and 0, with alpha always 1.
  const auto text = stringField(object, "color").value_or("#ffffff");
  auto hex = [&](std::size_t at) {
    const std::string part = text.substr(at, 2);
    // Rejecting anything but hex digits keeps out the signs and spaces that stoi would accept, so
    // stoi only ever sees two hex digits.
    if (part.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      throw ScenarioError("\"color\" must be \"#rrggbb\"");
    }
    return std::stoi(part, nullptr, 16) / 255.0;
  };
  // This check runs before any call to hex, so the substrings taken at 1, 3 and 5 always have two
  // characters.
  if (text.size() != 7 || text[0] != '#') throw ScenarioError("\"color\" must be \"#rrggbb\"");
  return {hex(1), hex(3), hex(5), 1};
}

platform::Rect frame(const Json& object) {
  auto it = object.find("frame");
  // Exactly four numbers are required. Their values are not range-checked, so a negative width
  // passes.
  if (it == object.end() || !it->is_array() || it->size() != 4) {
    throw ScenarioError("\"frame\" must be [x, y, width, height]");
  }
  double v[4];
  for (int i = 0; i < 4; ++i) {
    if (!(*it)[i].is_number()) throw ScenarioError("\"frame\" must be [x, y, width, height]");
    v[i] = (*it)[i].get<double>();
  }
  return {v[0], v[1], v[2], v[3]};
}

// Builds one output line for the scene. For each window it reports whether that window is the
// TessalyRN delegate's window, whether it is key and whether it is hidden. A scene that is not a
// WindowScene lists no windows, and a null delegate shows as "(null)".
Json describe(const std::string& id, const std::shared_ptr<platform::Scene>& scene) {
  Json windows = Json::array();
  auto appDelegate = std::dynamic_pointer_cast<tessaly::TessalyRNAppDelegate>(platform::Application::shared().delegate());
  if (auto windowScene = std::dynamic_pointer_cast<platform::WindowScene>(scene)) {
    for (const auto& w : windowScene->windows()) {
      windows.push_back({{"reactNative", appDelegate && w == appDelegate->window()},
                         {"key", w->isKeyWindow()},
                         {"hidden", w->isHidden()}});
    }
  }
  const auto& delegate = scene->delegate();
  return {{"scene", {{"id", id}, {"delegate", delegate ? delegate->description() : "(null)"}, {"windows", windows}}}};
}

}  // namespace

void registerSceneHostClasses(const std::function<void(const Json&)>& write) {
  // The delegate factory makes a fresh HostSceneDelegate for each request.
  platform::ClassRegistry::registerClass(kHostSceneDelegateClass, [] { return std::make_shared<HostSceneDelegate>(); });
  platform::BootSplashComponent::registerClass();
  platform::NativeModulePackages::add(platform::BootSplashComponent::moduleClass());
  // These are function statics, so the listeners last for the process. The lambdas capture write
  // by value, so they outlive the caller's reference. A second call assigns new subscriptions to
  // the same statics.
  static platform::Subscription hides, launches, actions, linking;
  linking = platform::Linking::calls().addListener([write](const platform::LinkingCall& call) {
    // OpenURL calls report the url and options. Every other kind is reported as a user activity
    // with its activityType and url.
    if (call.kind == platform::LinkingCall::Kind::OpenURL) {
      write({{"linking", {{"by", "reactNative"}, {"url", call.url}, {"options", call.options}}}});
    } else {
      write({{"linking", {{"by", "reactNative"}, {"activityType", call.activityType}, {"url", call.url}}}});
    }
  });
  hides = platform::BootSplashComponent::hides().addListener(
      [write](bool removed) { write({{"bootSplash", {{"hidden", removed}}}}); });
  launches = platform::QuickActionsAppDelegate::launches().addListener([write](const auto& item) {
    // An empty item, meaning a launch without a shortcut, is written as null.
    write({{"quickActions", {{"didFinishLaunching", {{"shortcutItem", item ? Json(item->type) : Json(nullptr)}}}}}});
  });
  actions = platform::QuickActionsAppDelegate::actions().addListener([write](const platform::ShortcutItem& item) {
    write({{"quickActions", {{"performAction", {{"shortcutItem", item.type}}}}}});
  });
}

void sceneLine(const Json& line, const std::function<void(const Json&)>& write) {
  // When a line has both keys, "draw" is handled and "scene" is ignored. A draw adds a colored
  // subview to the shown React Native root view.
  if (line.contains("draw")) {
    const Json& options = objectField(line, "draw");
    auto root = shownRootView();
    if (!root) throw ScenarioError("no React Native root view is shown");
    auto content = platform::View::make(frame(options));
    content->setBackgroundColor(color(options));
    root->addSubview(content);
    return;
  }
  const Json& options = objectField(line, "scene");
  // The action defaults to connect and the id defaults to "main".
  const std::string action = stringField(options, "action").value_or("connect");
  const std::string id = stringField(options, "id").value_or("main");
  if (action == "connect") {
    // A duplicate id is refused before any request is built or sent.
    if (scenes().count(id)) throw ScenarioError("scene \"" + id + "\" is already connected");
    platform::SceneConnectionRequest request;
    request.role = role(options);
    request.delegateClassName = stringField(options, "delegate");
    request.options.urlContexts = urlContexts(options);
    if (auto it = options.find("userActivities"); it != options.end() && !it->is_null()) {
      if (!it->is_array()) throw ScenarioError("\"userActivities\" must be a list");
      for (const auto& a : *it) {
        if (!a.is_object()) throw ScenarioError("each of \"userActivities\" must be an object");
        request.options.userActivities.push_back(userActivity(a));
      }
    }
    if (options.contains("shortcutItem")) request.options.shortcutItem = shortcutItem(objectField(options, "shortcutItem"));
    auto scene = platform::SceneEvents::connect(request);
    // The scene is recorded before settling, so every later line can name it.
    scenes()[id] = scene;
    platform::settle();  // the takeover observer runs on the main queue
    // The scene is described after the settle, so the output includes windows made by work that
    // the connect queued.
    write(describe(id, scene));
    return;
  }
  // Every other action needs a connected id. An unknown id throws before the action is looked at,
  // so an unknown action on an unknown scene reports the missing scene.
  auto scene = namedScene(id);
  if (action == "openURL") {
    platform::SceneEvents::openURLContexts(scene, urlContexts(options));
  } else if (action == "continueUserActivity") {
    platform::SceneEvents::continueUserActivity(scene, userActivity(options));
  } else if (action == "shortcut") {
    auto windowScene = std::dynamic_pointer_cast<platform::WindowScene>(scene);
    // The handled result is written from the completion. If the completion runs after this call
    // returns, its line comes after the describe line written below.
    platform::SceneEvents::performShortcutAction(windowScene, shortcutItem(options), [write, id](bool handled) {
      write({{"shortcut", {{"scene", id}, {"handled", handled}}}});
    });
  } else {
    throw ScenarioError("unknown scene action " + action);
  }
  // Every non-connect action ends with a description, taken without settling first, unlike
  // connect.
  write(describe(id, scene));
}

}  // namespace sim
