/*
 * Keeps the running host of each root-view factory and makes root views for it. A process-wide
 * armed failure, shared by every factory and behind its own mutex, lets the next view request of
 * any factory throw instead. Hosts come on demand from the maker passed in and are dropped through
 * key-value setting.
 */
#include "platform/reactnative/RootViewFactory.h"

#include "platform/dispatch/ThreadChecker.h"
#include "platform/locking/Mutex.h"
#include "platform/uikit/Screen.h"

namespace platform {
namespace {

struct ArmedFailure {
  Mutex mutex;
  std::optional<std::string> description GUARDED_BY(mutex);
};

ArmedFailure& armedFailure() {
  static auto* failure = new ArmedFailure;
  return *failure;
}

}  // namespace

constexpr const char* kReactHostKey = "_reactHost";

void RootViewFactory::failNextView(std::string description) {
  CHECK_ON_MAIN_THREAD();
  auto& armed = armedFailure();
  MutexLock lock(armed.mutex);
  armed.description = std::move(description);
}

CallRecorder<RootViewRequest>& RootViewFactory::requests() {
  static auto* recorder = new CallRecorder<RootViewRequest>;
  return *recorder;
}

void RootViewFactory::setValueForKey(const std::string& key, std::any value) {
  CHECK_ON_MAIN_THREAD();
  // Every other key is ignored.
  if (key != kReactHostKey) return;
  std::shared_ptr<ReactHost> next;
  // A value of any other type, or an empty std::any, leaves next null and so drops the host.
  if (auto* host = std::any_cast<std::shared_ptr<ReactHost>>(&value)) next = *host;
  // Swap first so that invalidation handlers see the factory without a host.
  auto previous = std::exchange(host_, std::move(next));
  // Releases this factory's share of the old host; its handlers run here only when this was the
  // last owner.
  previous.reset();
}

std::any RootViewFactory::valueForKey(const std::string& key) const {
  CHECK_ON_MAIN_THREAD();
  if (key == kReactHostKey && host_) return host_;
  return {};
}

std::shared_ptr<ReactHost> RootViewFactory::ensureHost() {
  CHECK_ON_MAIN_THREAD();
  // A maker that returns null leaves host_ empty, so the next call tries again.
  if (!host_ && makeHost_) host_ = makeHost_();
  return host_;
}

std::shared_ptr<RootView> RootViewFactory::viewWithModuleName(const std::string& moduleName,
                                                              const std::optional<Json>& initialProperties,
                                                              const std::optional<Json>& launchOptions) {
  CHECK_ON_MAIN_THREAD();
  std::optional<std::string> failure;
  {
    auto& armed = armedFailure();
    MutexLock lock(armed.mutex);
    // The failure is taken before anything else, so a thrown request starts no host, makes no view
    // and records nothing; the request after it succeeds.
    failure = std::exchange(armed.description, std::nullopt);
  }
  if (failure) throw RootViewError(*failure);
  auto host = ensureHost();
  auto view = std::make_shared<RootView>(moduleName, initialProperties, launchOptions, host);
  view->setFrame(Screen::main().bounds());
  // Recorded before the delegate customises the view; with the delegate gone the view is returned
  // as made.
  requests().record(RootViewRequest{moduleName, initialProperties, launchOptions});
  if (auto delegate = delegate_.lock()) delegate->customizeRootView(view);
  return view;
}

}  // namespace platform
