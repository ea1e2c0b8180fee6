#pragma once
// The whole-app application delegate, registered in the runtime under
// exactly "TessalyRNAppDelegate" so that a host can name it. At launch it
// starts the whole app (fonts, React Native factory, the full-screen window,
// the vendors' start-up hooks, React Native with "main", the deep-link
// session, launch health, the scene takeover) and lets the subscriber chain see the launch last;
// afterwards it routes URLs and user activities to the deep-link module, the
// chain and React Native's linking, and names the framework's scene delegate
// for every connecting scene. The window is also the runtime property
// "window" (a std::shared_ptr<platform::Window>). Main thread only.
#include <memory>

#include "TessalyRN/ExpoBrownfieldAppDelegate.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/modulehost/ExpoReactNativeFactoryDelegate.h"
#include "platform/reactnative/ReactNativeFactory.h"
#include "platform/uikit/Window.h"

namespace tessaly {

inline constexpr const char* kAppDelegateClassName = "TessalyRNAppDelegate";
inline constexpr const char* kSceneDelegateClassName = "TessalyRNSceneDelegate";

class TessalyRNAppDelegate final : public ExpoBrownfieldAppDelegate {
public:
  TessalyRNAppDelegate() = default;

  MAIN_THREAD_ONLY bool didFinishLaunching(platform::Application& app, const std::optional<platform::LaunchOptions>& options) override;
  MAIN_THREAD_ONLY bool openURL(platform::Application& app, const platform::URL& url,
               const platform::OpenURLOptions& options) override;
  MAIN_THREAD_ONLY bool continueUserActivity(platform::Application& app, const platform::UserActivity& activity,
                            platform::RestorationHandler handler) override;
  MAIN_THREAD_ONLY std::optional<platform::SceneConfiguration> configurationForConnecting(
      platform::Application& app, const platform::SceneSession& session,
      const platform::SceneConnectionOptions& options) override;

  MAIN_THREAD_ONLY const std::shared_ptr<platform::Window>& window() const { CHECK_ON_MAIN_THREAD(); return window_; }
  MAIN_THREAD_ONLY void setWindow(std::shared_ptr<platform::Window> window) { CHECK_ON_MAIN_THREAD(); window_ = std::move(window); }
  MAIN_THREAD_ONLY const std::shared_ptr<platform::ExpoReactNativeFactoryDelegate>& reactNativeDelegate() const {
    CHECK_ON_MAIN_THREAD();
    return reactNativeDelegate_;
  }
  MAIN_THREAD_ONLY const std::shared_ptr<platform::ReactNativeFactory>& reactNativeFactory() const {
    CHECK_ON_MAIN_THREAD();
    return reactNativeFactory_;
  }

  MAIN_THREAD_ONLY void setValueForKey(const std::string& key, std::any value) override;
  MAIN_THREAD_ONLY std::any valueForKey(const std::string& key) const override;

private:
  void registerFonts();

  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<platform::ExpoReactNativeFactoryDelegate> reactNativeDelegate_;
  std::shared_ptr<platform::ReactNativeFactory> reactNativeFactory_;
};

}  // namespace tessaly
