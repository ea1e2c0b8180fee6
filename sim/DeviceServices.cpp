// The phone's notification service, window scenes and orientation question,
// as the runner plays them.
#include "sim/DeviceServices.h"

#include <map>
#include <memory>
#include <vector>

#include "platform/dispatch/Fatal.h"
#include "platform/foundation/Subscription.h"
#include "platform/reactnative/Linking.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/SceneEvents.h"
#include "platform/uikit/SystemEvents.h"
#include "platform/uikit/Window.h"
#include "platform/uikit/WindowScene.h"
#include "platform/usernotifications/UserNotificationCenter.h"
#include "platform/vendors/IterableClient.h"
#include "platform/vendors/LinkingAppDelegateSubscriber.h"
#include "platform/vendors/NotificationCenterManager.h"
#include "sim/DynamicValueNotation.h"
#include "sim/ScenarioError.h"
#include "sim/ScenarioFields.h"

namespace sim {
namespace {

using platform::Json;

// Two lowercase digits per byte, high half first: {0x0a, 0xff} gives "0aff", and an empty vector
// gives "".
std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

// Reverses hexOf and accepts either case: "0AfF" gives {0x0a, 0xff} and "" gives no bytes. An odd
// length or a non-hex digit throws before any byte is returned.
std::vector<std::uint8_t> bytesOfHex(const std::string& hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) throw ScenarioError("\"hex\" must have an even number of digits");
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) throw ScenarioError("\"hex\" must be hexadecimal text");
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return bytes;
}

// Every enumerator returns a name. Only a value outside the enumeration reaches the fatal check.
const char* fetchResultName(platform::BackgroundFetchResult result) {
  switch (result) {
    case platform::BackgroundFetchResult::NewData: return "newData";
    case platform::BackgroundFetchResult::NoData: return "noData";
    case platform::BackgroundFetchResult::Failed: return "failed";
  }
  VERIFY_NOT_REACHED(result);
}

void startReporting(OutputWriter& out) {
  // The static list means the listeners are registered once per process. Each lambda holds the
  // first writer by reference, so later calls with another writer still report to the first one,
  // and that writer must stay alive.
  static std::vector<platform::Subscription> subscriptions;
  if (!subscriptions.empty()) return;
  subscriptions.push_back(platform::UserNotificationCenter::deliveries().addListener(
      [&out](const platform::NotificationDelivery& d) {
        // Presentations report their options, and every other delivery kind reports as a
        // completion.
        if (d.kind == platform::NotificationDelivery::Kind::Presented) {
          out.write({{"notification", {{"presented", d.identifier}, {"options", d.options}}}});
        } else {
          out.write({{"notification", {{"completed", d.identifier}}}});
        }
      }));
  subscriptions.push_back(platform::IterableClient::calls().addListener([&out](const platform::IterableClientCall& c) {
    using Kind = platform::IterableClientCall::Kind;
    switch (c.kind) {
      case Kind::NotificationResponse:
        out.write({{"iterable",
                    {{"call", "notificationResponse"},
                     {"id", c.notificationId},
                     {"actionIdentifier", c.actionIdentifier},
                     {"completion", c.hadCompletion}}}});
        break;
      case Kind::RegisterDeviceToken:
        // The token is written in the same hex that the "registerToken" action reads, so a
        // scenario can compare the two directly.
        out.write({{"iterable", {{"call", "registerDeviceToken"}, {"hex", hexOf(c.token)}}}});
        break;
      case Kind::RemoteNotification:
        out.write({{"iterable", {{"call", "remoteNotification"}, {"completion", c.hadCompletion}}}});
        break;
    }
  }));
  subscriptions.push_back(
      platform::NotificationCenterManager::calls().addListener([&out](const platform::NotificationManagerCall& c) {
        // WillPresent reports as "willPresent" and every other callback as "didReceive"; only the
        // latter carries an action identifier.
        const bool present = c.callback == platform::UserNotificationCenterDelegate::Callback::WillPresent;
        Json body = {{"callback", present ? "willPresent" : "didReceive"}, {"id", c.notificationId}};
        if (!present) body["actionIdentifier"] = c.actionIdentifier;
        out.write({{"notificationsManager", body}});
      }));
  subscriptions.push_back(platform::WindowScene::geometryRequests().addListener([&out](const platform::GeometryRequest& r) {
    out.write({{"geometryRequest", {{"scene", r.scene}, {"orientations", r.interfaceOrientations}}}});
  }));
  // Where links end up: the chain's linking subscriber here, React Native's
  // linking with the scene lines.
  subscriptions.push_back(platform::LinkingAppDelegateSubscriber::urls().addListener([&out](const std::string& url) {
    out.write({{"linking", {{"by", "subscriber"}, {"url", url}}}});
  }));
  subscriptions.push_back(platform::Device::keyValueSettings().addListener([&out](const auto& setting) {
    out.write({{"deviceValue", {{"key", setting.first}, {"value", setting.second}}}});
  }));
}

// "trigger" defaults to "none", which gives no trigger. "repeats" is read for every kind but is
// passed only to the calendar and interval triggers.
std::optional<platform::NotificationTrigger> triggerOf(const Json& options) {
  const std::string kind = stringField(options, "trigger").value_or("none");
  const bool repeats = boolField(options, "repeats").value_or(false);
  if (kind == "none") return std::nullopt;
  if (kind == "push") return platform::NotificationTrigger::push();
  if (kind == "calendar") return platform::NotificationTrigger::calendar(repeats);
  if (kind == "interval") return platform::NotificationTrigger::timeInterval(repeats);
  throw ScenarioError("\"trigger\" must be \"push\", \"calendar\", \"interval\" or \"none\"");
}

// Stamped with the current date. Title and body default to empty text. "userInfo" uses the
// dynamic-value notation and must come out as a dictionary, so {"$entries": [[1, "x"]]} is
// accepted with a number key, while ["x"] throws.
platform::UserNotification notificationOf(const Json& options) {
  platform::UserNotification notification;
  notification.date = platform::Date::now();
  notification.request.identifier = requiredString(options, "id");
  notification.request.trigger = triggerOf(options);
  notification.request.content.title = stringField(options, "title").value_or("");
  notification.request.content.body = stringField(options, "body").value_or("");
  if (auto it = options.find("userInfo"); it != options.end() && !it->is_null()) {
    auto userInfo = dynamicValueFromScenario(*it);
    if (!userInfo.isDictionary()) throw ScenarioError("\"userInfo\" must be a dictionary");
    notification.request.content.userInfo = std::move(userInfo);
  }
  return notification;
}

// The delegate exists only after a whole-app launch. Brownfield mode therefore makes every
// delegate action here throw.
std::shared_ptr<platform::ApplicationDelegate> requireDelegate() {
  auto delegate = platform::SystemEvents::delegate();
  if (!delegate) throw ScenarioError("no application delegate: launch with \"mode\": \"app\"");
  return delegate;
}

// "respond" and "present" go through the notification center, while "remote", "registerToken" and
// "registrationFailed" call the delegate directly. Any other action throws before anything is
// sent.
void notification(const Json& options, OutputWriter& out) {
  const std::string action = requiredString(options, "action");
  auto& app = platform::Application::shared();
  if (action == "respond") {
    platform::NotificationResponse response;
    response.notification = notificationOf(options);
    response.actionIdentifier =
        stringField(options, "actionIdentifier").value_or(platform::kNotificationDefaultActionIdentifier);
    platform::UserNotificationCenter::current().respond(response);
  } else if (action == "present") {
    platform::UserNotificationCenter::current().present(notificationOf(options));
  } else if (action == "remote") {
    // Remote payloads arrive as JSON, so plain JSON is what this line takes.
    auto it = options.find("userInfo");
    const Json userInfo = it != options.end() && !it->is_null() ? *it : Json::object();
    if (!userInfo.is_object()) throw ScenarioError("\"userInfo\" must be an object");
    // The fetch result is written whenever the delegate calls its completion, which may be after
    // this line returns; `out` is captured by reference for that.
    requireDelegate()->didReceiveRemoteNotification(app, userInfo, [&out](platform::BackgroundFetchResult r) {
      out.write({{"notification", {{"fetchResult", fetchResultName(r)}}}});
    });
  } else if (action == "registerToken") {
    requireDelegate()->didRegisterForRemoteNotifications(app, bytesOfHex(requiredString(options, "hex")));
  } else if (action == "registrationFailed") {
    // Missing fields default to domain "push", code 3000 and message "registration failed".
    platform::Error error{"push", integerField(options, "code").value_or(3000),
                          stringField(options, "message").value_or("registration failed")};
    requireDelegate()->didFailToRegisterForRemoteNotifications(app, error);
  } else {
    throw ScenarioError("unknown notification action " + action);
  }
}

platform::SceneActivationState activationStateOf(const std::string& text) {
  using S = platform::SceneActivationState;
  if (text == "foregroundActive") return S::ForegroundActive;
  if (text == "foregroundInactive") return S::ForegroundInactive;
  if (text == "background") return S::Background;
  if (text == "unattached") return S::Unattached;
  throw ScenarioError("\"state\" must be \"foregroundActive\", \"foregroundInactive\", \"background\" or \"unattached\"");
}

// Connects a window scene (or changes one) that shows the app's window.
void windowScene(const Json& options) {
  // Scenes live for the whole process, keyed by name. A later line with the same name changes that
  // scene instead of connecting a new one.
  static std::map<std::string, std::shared_ptr<platform::WindowScene>> scenes;
  const std::string name = requiredString(options, "name");
  // Every field is read before the scene is touched: a refused line changes nothing.
  const auto state = stringField(options, "state");
  const auto activation = state ? std::optional(activationStateOf(*state)) : std::nullopt;
  // The outer optional is empty when "refuseGeometry" is absent, leaving the scene's refusal as it
  // is. An inner empty value clears the refusal, and otherwise it holds a UISceneErrorDomain error
  // with code 101 and the given text.
  std::optional<std::optional<platform::Error>> refusal;
  if (options.contains("refuseGeometry")) {
    auto text = stringField(options, "refuseGeometry");
    refusal = text ? std::optional<platform::Error>(platform::Error{"UISceneErrorDomain", 101, *text}) : std::nullopt;
  }
  auto& scene = scenes[name];
  // A new scene starts unattached, takes every window the application has, and is registered as
  // connected. It then moves to Background or ForegroundActive to match the application, and
  // setActivationState posts the steps between.
  if (!scene) {
    // It connects where the app is, the background included, posting the
    // steps on the way as a connecting scene does.
    scene = platform::WindowScene::make(name, platform::SceneActivationState::Unattached);
    auto& app = platform::Application::shared();
    for (const auto& window : app.windows()) window->setWindowScene(scene);
    platform::Scene::addConnectedScene(scene);
    platform::SceneEvents::setActivationState(scene, app.state() == platform::ApplicationState::Background
                                                         ? platform::SceneActivationState::Background
                                                         : platform::SceneActivationState::ForegroundActive);
  }
  // A change posts the scene's notifications, one step at a time, as on a phone.
  if (activation) platform::SceneEvents::setActivationState(scene, *activation);
  if (refusal) scene->setGeometryRefusal(*refusal);
}

// "supported" is the only question allowed. The delegate answers it for the current key window,
// and the mask is written unchanged.
void orientation(const Json& line, OutputWriter& out) {
  const std::string question = requiredString(line, "orientation");
  if (question != "supported") throw ScenarioError("\"orientation\" must be \"supported\"");
  auto& app = platform::Application::shared();
  const auto mask = requireDelegate()->supportedInterfaceOrientations(app, app.keyWindow());
  out.write({{"orientation", {{"supported", mask}}}});
}

}  // namespace

void startDeviceServiceReports(OutputWriter& out) { startReporting(out); }

// Only the nested "notification" object reaches the action code. objectField takes it from the
// line.
void notificationLine(const Json& line, OutputWriter& out) { notification(objectField(line, "notification"), out); }

void windowSceneLine(const Json& line) { windowScene(objectField(line, "windowScene")); }

void orientationLine(const Json& line, OutputWriter& out) { orientation(line, out); }

}  // namespace sim
