#include "platform/modulehost/AppDelegateSubscriberManager.h"

#include <deque>
#include <mutex>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/locking/Mutex.h"
#include "platform/modulehost/AppDelegateSubscriberRegistry.h"

namespace platform {
namespace {

using Chain = std::vector<std::shared_ptr<AppDelegateSubscriber>>;

Chain chain() { return AppDelegateSubscriberRegistry::subscribers(); }

template <class F>
void forEach(F&& call) {
  for (auto& subscriber : chain()) call(*subscriber);
}

template <class F>
bool anyTrue(F&& call) {
  bool result = false;
  for (auto& subscriber : chain()) {
    bool answer = false;
    if (AppDelegateSubscriber::answered([&] { answer = call(*subscriber); }) && answer) result = true;
  }
  return result;
}

// Collects the values that the answering subscribers hand their handlers and
// calls the caller's handler once, when the last of them has.
template <class T>
class Gather : public std::enable_shared_from_this<Gather<T>> {
public:
  using Combine = std::function<T(T, T)>;
  Gather(std::function<void(T)> done, T initial, Combine combine)
      : done_(std::move(done)), value_(std::move(initial)), combine_(std::move(combine)) {}

  // Runs every subscriber with a handler of its own.
  template <class Call>
  void run(Call&& call) {
    size_t answering = 0;
    for (auto& subscriber : chain()) {
      hold();
      auto self = this->shared_from_this();
      auto once = std::make_shared<std::once_flag>();
      std::function<void(T)> handler = [self, once](T value) {
        std::call_once(*once, [&] { self->deliver(std::move(value)); });
      };
      if (AppDelegateSubscriber::answered([&] { call(*subscriber, handler); })) {
        ++answering;
      } else {
        release();
      }
    }
    if (answering > 0) release();  // the hold of run() itself
  }

private:
  void hold() {
    MutexLock lock(mutex_);
    ++pending_;
  }
  // The values are combined in the order they came, once the last has,
  // with the lock released: combine_ is the caller's.
  void release() {
    std::function<void(T)> done;
    T value{};
    std::deque<T> values;
    {
      MutexLock lock(mutex_);
      if (--pending_ != 0 || !done_) return;
      done = std::move(done_);
      done_ = nullptr;
      value = std::move(value_);
      values = std::move(delivered_);
    }
    for (auto& delivered : values) value = combine_(std::move(value), std::move(delivered));
    done(std::move(value));
  }
  void deliver(T value) {
    {
      MutexLock lock(mutex_);
      delivered_.push_back(std::move(value));
    }
    release();
  }

  Mutex mutex_;
  std::function<void(T)> done_;
  T value_ GUARDED_BY(mutex_);
  std::deque<T> delivered_ GUARDED_BY(mutex_);
  Combine combine_;
  long pending_ GUARDED_BY(mutex_) = 1;
};

template <class T, class Call>
void gather(std::function<void(T)> done, T initial, typename Gather<T>::Combine combine, Call&& call) {
  if (!done) done = [](T) {};
  auto g = std::make_shared<Gather<T>>(std::move(done), std::move(initial), std::move(combine));
  g->run(std::forward<Call>(call));
}

BackgroundFetchResult combineFetch(BackgroundFetchResult a, BackgroundFetchResult b) {
  if (a == BackgroundFetchResult::NewData || b == BackgroundFetchResult::NewData) return BackgroundFetchResult::NewData;
  if (a == BackgroundFetchResult::Failed || b == BackgroundFetchResult::Failed) return BackgroundFetchResult::Failed;
  return BackgroundFetchResult::NoData;
}

struct Unit {};

}  // namespace

// The launch goes on whatever the chain answers (see the header).
bool AppDelegateSubscriberManager::willFinishLaunching(Application& app, const std::optional<LaunchOptions>& options) {
  CHECK_ON_MAIN_THREAD();
  anyTrue([&](AppDelegateSubscriber& s) { return s.willFinishLaunching(app, options); });
  return true;
}

bool AppDelegateSubscriberManager::didFinishLaunching(Application& app, const std::optional<LaunchOptions>& options) {
  CHECK_ON_MAIN_THREAD();
  anyTrue([&](AppDelegateSubscriber& s) { return s.didFinishLaunching(app, options); });
  return true;
}

void AppDelegateSubscriberManager::didBecomeActive(Application& app) {
  CHECK_ON_MAIN_THREAD();
  forEach([&](AppDelegateSubscriber& s) { s.didBecomeActive(app); });
}
void AppDelegateSubscriberManager::willResignActive(Application& app) {
  CHECK_ON_MAIN_THREAD();
  forEach([&](AppDelegateSubscriber& s) { s.willResignActive(app); });
}
void AppDelegateSubscriberManager::didEnterBackground(Application& app) {
  CHECK_ON_MAIN_THREAD();
  forEach([&](AppDelegateSubscriber& s) { s.didEnterBackground(app); });
}
void AppDelegateSubscriberManager::willEnterForeground(Application& app) {
  CHECK_ON_MAIN_THREAD();
  forEach([&](AppDelegateSubscriber& s) { s.willEnterForeground(app); });
}
void AppDelegateSubscriberManager::willTerminate(Application& app) {
  CHECK_ON_MAIN_THREAD();
  forEach([&](AppDelegateSubscriber& s) { s.willTerminate(app); });
}
void AppDelegateSubscriberManager::didReceiveMemoryWarning(Application& app) {
  CHECK_ON_MAIN_THREAD();
  forEach([&](AppDelegateSubscriber& s) { s.didReceiveMemoryWarning(app); });
}

void AppDelegateSubscriberManager::handleEventsForBackgroundURLSession(Application& app, const std::string& identifier,
                                                                      VoidCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  std::function<void(Unit)> done;
  if (completion) done = [completion](Unit) { completion(); };
  gather<Unit>(done, Unit{}, [](Unit, Unit) { return Unit{}; },
               [&](AppDelegateSubscriber& s, const std::function<void(Unit)>& handler) {
                 s.handleEventsForBackgroundURLSession(app, identifier, [handler] { handler(Unit{}); });
               });
}

void AppDelegateSubscriberManager::didRegisterForRemoteNotifications(Application& app,
                                                                    const std::vector<std::uint8_t>& deviceToken) {
  CHECK_ON_MAIN_THREAD();
  forEach([&](AppDelegateSubscriber& s) { s.didRegisterForRemoteNotifications(app, deviceToken); });
}

void AppDelegateSubscriberManager::didFailToRegisterForRemoteNotifications(Application& app, const Error& error) {
  CHECK_ON_MAIN_THREAD();
  forEach([&](AppDelegateSubscriber& s) { s.didFailToRegisterForRemoteNotifications(app, error); });
}

void AppDelegateSubscriberManager::didReceiveRemoteNotification(Application& app, const Json& userInfo,
                                                               FetchCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  gather<BackgroundFetchResult>(completion, BackgroundFetchResult::NoData, combineFetch,
                                [&](AppDelegateSubscriber& s, const FetchCompletion& handler) {
                                  s.didReceiveRemoteNotification(app, userInfo, handler);
                                });
}

bool AppDelegateSubscriberManager::willContinueUserActivity(Application& app, const std::string& activityType) {
  CHECK_ON_MAIN_THREAD();
  return anyTrue([&](AppDelegateSubscriber& s) { return s.willContinueUserActivity(app, activityType); });
}

bool AppDelegateSubscriberManager::continueUserActivity(Application& app, const UserActivity& activity,
                                                       RestorationHandler handler) {
  CHECK_ON_MAIN_THREAD();
  bool result = false;
  gather<std::optional<RestorableObjects>>(
      handler, std::nullopt,
      [](std::optional<RestorableObjects> a, std::optional<RestorableObjects> b) {
        if (!a) return b;
        if (b) a->insert(a->end(), b->begin(), b->end());
        return a;
      },
      [&](AppDelegateSubscriber& s, const RestorationHandler& own) {
        if (s.continueUserActivity(app, activity, own)) result = true;
      });
  return result;
}

void AppDelegateSubscriberManager::didUpdateUserActivity(Application& app, const UserActivity& activity) {
  CHECK_ON_MAIN_THREAD();
  forEach([&](AppDelegateSubscriber& s) { s.didUpdateUserActivity(app, activity); });
}

void AppDelegateSubscriberManager::didFailToContinueUserActivity(Application& app, const std::string& activityType,
                                                                const Error& error) {
  CHECK_ON_MAIN_THREAD();
  forEach([&](AppDelegateSubscriber& s) { s.didFailToContinueUserActivity(app, activityType, error); });
}

void AppDelegateSubscriberManager::performActionForShortcutItem(Application& app, const ShortcutItem& item,
                                                               BoolCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  gather<bool>(completion, false, [](bool a, bool b) { return a || b; },
               [&](AppDelegateSubscriber& s, const BoolCompletion& handler) {
                 s.performActionForShortcutItem(app, item, handler);
               });
}

void AppDelegateSubscriberManager::performFetch(Application& app, FetchCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  gather<BackgroundFetchResult>(completion, BackgroundFetchResult::NoData, combineFetch,
                                [&](AppDelegateSubscriber& s, const FetchCompletion& handler) {
                                  s.performFetch(app, handler);
                                });
}

bool AppDelegateSubscriberManager::openURL(Application& app, const URL& url, const OpenURLOptions& options) {
  CHECK_ON_MAIN_THREAD();
  return anyTrue([&](AppDelegateSubscriber& s) { return s.openURL(app, url, options); });
}

InterfaceOrientationMask AppDelegateSubscriberManager::supportedInterfaceOrientations(
    Application& app, const std::shared_ptr<Window>& window) {
  CHECK_ON_MAIN_THREAD();
  for (auto& subscriber : chain()) {
    InterfaceOrientationMask mask = 0;
    if (AppDelegateSubscriber::answered([&] { mask = subscriber->supportedInterfaceOrientations(app, window); })) {
      return mask;
    }
  }
  return kOrientationAllButUpsideDown;
}

}  // namespace platform
