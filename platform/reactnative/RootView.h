#pragma once
// A React Native root view: the module it shows, the initial properties and
// launch options it was made with (none stays none), its host (weakly) and
// the loading view that a boot-splash component may put over it (answered
// under the key "loadingView"). contentDidAppear() stands for React
// Native's first content: it posts the content-did-appear notification with
// this view as object. Main thread only.
#include <any>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/Json.h"
#include "platform/reactnative/ReactHost.h"
#include "platform/uikit/View.h"

namespace platform {

class RootView : public View {
public:
  RootView(std::string moduleName, std::optional<Json> initialProperties, std::optional<Json> launchOptions,
           std::weak_ptr<ReactHost> host)
      : moduleName_(std::move(moduleName)),
        initialProperties_(std::move(initialProperties)),
        launchOptions_(std::move(launchOptions)),
        host_(std::move(host)) {}

  MAIN_THREAD_ONLY const std::string& moduleName() const { CHECK_ON_MAIN_THREAD(); return moduleName_; }
  MAIN_THREAD_ONLY const std::optional<Json>& initialProperties() const { CHECK_ON_MAIN_THREAD(); return initialProperties_; }
  MAIN_THREAD_ONLY const std::optional<Json>& launchOptions() const { CHECK_ON_MAIN_THREAD(); return launchOptions_; }
  MAIN_THREAD_ONLY std::shared_ptr<ReactHost> host() const { CHECK_ON_MAIN_THREAD(); return host_.lock(); }

  MAIN_THREAD_ONLY const std::shared_ptr<View>& loadingView() const { CHECK_ON_MAIN_THREAD(); return loadingView_; }
  MAIN_THREAD_ONLY void setLoadingView(std::shared_ptr<View> view) { CHECK_ON_MAIN_THREAD(); loadingView_ = std::move(view); }
  MAIN_THREAD_ONLY std::any valueForKey(const std::string& key) const override;

  MAIN_THREAD_ONLY void contentDidAppear();

private:
  const std::string moduleName_;
  const std::optional<Json> initialProperties_;
  const std::optional<Json> launchOptions_;
  const std::weak_ptr<ReactHost> host_;
  std::shared_ptr<View> loadingView_;
};

}  // namespace platform
