#pragma once
// Recording fakes for the framework's tests: host and vendor classes by
// runtime name, a subscriber with settable answers, bundle files, and one
// trace into which every fake, the logs and the platform recorders write, so
// one assertion checks a whole sequence.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/coretext/FontManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Subscription.h"
#include "platform/log/LogSink.h"
#include "platform/modulehost/AppDelegateSubscriber.h"
#include "platform/reactnative/ReactNativeFactory.h"
#include "platform/reactnative/RootViewFactory.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/reactnative/ReactNotifications.h"
#include "platform/uikit/UIKitNotifications.h"

namespace tessaly::testing {

// Observers of the notifications that only launch health watches. Its
// did-become-active observer is left out: the live-activity module watches
// that notification too, for as long as it lives.
inline std::size_t launchHealthOnlyObserverCount() {
  const auto& center = platform::NotificationCenter::defaultCenter();
  return center.observerCount(platform::kReactContentDidAppearNotification) +
         center.observerCount(platform::kApplicationDidEnterBackgroundNotification) +
         center.observerCount(platform::kApplicationWillTerminateNotification) +
         center.observerCount(platform::kSceneWillEnterForegroundNotification);
}

inline void writeFile(const std::filesystem::path& path, const std::string& content = "x") {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << content;
}

inline std::string describe(const std::optional<platform::Json>& value) {
  return value ? platform::writeJson(*value) : "none";
}

struct Trace {
  std::vector<std::string> lines;
  // Runs before each line is added: a test marks there a change of state
  // that no fake reports, at the place where it happened.
  std::function<void(std::vector<std::string>&)> beforeEachLine;
  void add(std::string line) {
    if (beforeEachLine) beforeEachLine(lines);
    lines.push_back(std::move(line));
  }
};

// Listens to the system log and the font, React Native start and root-view
// recorders for as long as it lives.
class PlatformTrace {
public:
  explicit PlatformTrace(Trace& trace) {
    subscriptions_.push_back(platform::LogSink::system().addListener(
        [&trace](platform::LogSinkKind, const std::string& line) { trace.add("log " + line); }));
    subscriptions_.push_back(platform::FontManager::registrations().addListener(
        [&trace](const platform::FontRegistration& r) { trace.add("fonts " + std::to_string(r.urls.size())); }));
    subscriptions_.push_back(platform::ReactNativeFactory::starts().addListener([&trace](const auto& s) {
      trace.add("start " + s.moduleName + (s.hadWindow ? " window" : " no-window") + " " + describe(s.launchOptions));
    }));
    subscriptions_.push_back(platform::RootViewFactory::requests().addListener(
        [&trace](const platform::RootViewRequest& r) { trace.add("rootView " + r.moduleName); }));
  }

private:
  std::vector<platform::Subscription> subscriptions_;
};

// Registers `className` with class methods that record "Class.selector".
inline std::shared_ptr<platform::RuntimeClass> registerRecordingClass(const std::string& className,
                                                                      const std::vector<std::string>& selectors,
                                                                      Trace& trace) {
  auto cls = platform::ClassRegistry::registerClass(className);
  for (const auto& selector : selectors) {
    cls->addClassMethod(selector, [&trace, className](const auto&, const std::string& sel, const auto&) -> std::any {
      trace.add(className + "." + sel);
      return {};
    });
  }
  return cls;
}

class RecordingSubscriber : public platform::AppDelegateSubscriber {
public:
  RecordingSubscriber(std::string name, Trace& trace) : name_(std::move(name)), trace_(trace) {}

  bool didFinishLaunchingAnswer = true;
  bool openURLAnswer = false;
  bool continueAnswer = false;

  void appDelegateWillBeginInitialization() override { trace_.add(name_ + ".willBeginInitialization"); }
  bool didFinishLaunching(platform::Application&, const std::optional<platform::LaunchOptions>& options) override {
    trace_.add(name_ + ".didFinishLaunching " + describe(options));
    return didFinishLaunchingAnswer;
  }
  bool openURL(platform::Application&, const platform::URL& url, const platform::OpenURLOptions& options) override {
    trace_.add(name_ + ".openURL " + url.absoluteString() + " " + platform::writeJson(options));
    return openURLAnswer;
  }
  bool continueUserActivity(platform::Application&, const platform::UserActivity& activity,
                            platform::RestorationHandler handler) override {
    trace_.add(name_ + ".continueUserActivity " + activity.activityType + (handler ? " handler" : " no-handler"));
    return continueAnswer;
  }

private:
  const std::string name_;
  Trace& trace_;
};

}  // namespace tessaly::testing
