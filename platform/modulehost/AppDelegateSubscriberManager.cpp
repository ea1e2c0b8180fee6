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

// How the chain answers, by the callback's kind (see the header). Each takes
// the call of one subscriber.
template <class Call>
void throughNotice(Call&& call) {
  for (auto& subscriber : chain()) call(*subscriber);
}

template <class Call>
bool throughQuestion(Call&& call) {
  bool result = false;
  for (auto& subscriber : chain()) {
    bool answer = false;
    if (AppDelegateSubscriber::answered([&] { answer = call(*subscriber); }) && answer) result = true;
  }
  return result;
}

template <class Call>
bool throughLaunch(Call&& call) {
  // The launch goes on whatever the chain answers.
  throughQuestion(std::forward<Call>(call));
  return true;
}

template <class Call>
InterfaceOrientationMask throughOrientations(Call&& call) {
  for (auto& subscriber : chain()) {
    InterfaceOrientationMask mask = 0;
    if (AppDelegateSubscriber::answered([&] { mask = call(*subscriber); })) return mask;
  }
  return kOrientationAllButUpsideDown;
}

// A completion's call also takes the subscriber's own handler; the caller's
// completion gets the gathered value, of its own type.
template <class Call>
void throughCompletion(AppDelegateSubscriber::VoidCompletion completion, Call&& call) {
  std::function<void(Unit)> done;
  if (completion) done = [completion](Unit) { completion(); };
  gather<Unit>(done, Unit{}, [](Unit, Unit) { return Unit{}; },
               [&](AppDelegateSubscriber& s, const std::function<void(Unit)>& handler) {
                 call(s, AppDelegateSubscriber::VoidCompletion([handler] { handler(Unit{}); }));
               });
}

template <class Call>
void throughCompletion(AppDelegateSubscriber::FetchCompletion completion, Call&& call) {
  gather<BackgroundFetchResult>(std::move(completion), BackgroundFetchResult::NoData, combineFetch, call);
}

template <class Call>
void throughCompletion(AppDelegateSubscriber::BoolCompletion completion, Call&& call) {
  gather<bool>(std::move(completion), false, [](bool a, bool b) { return a || b; }, call);
}

// Continue-user-activity also answers: true when any subscriber did.
template <class Call>
bool throughCompletion(RestorationHandler completion, Call&& call) {
  bool result = false;
  gather<std::optional<RestorableObjects>>(
      std::move(completion), std::nullopt,
      [](std::optional<RestorableObjects> a, std::optional<RestorableObjects> b) {
        if (!a) return b;
        if (b) a->insert(a->end(), b->begin(), b->end());
        return a;
      },
      [&](AppDelegateSubscriber& s, const RestorationHandler& own) {
        if (call(s, own)) result = true;
      });
  return result;
}

}  // namespace

// One subscriber's call of the callback. With a completion, the subscriber's
// own handler takes the completion's name, so the list's arguments hand it on.
#define PLATFORM_CHAIN_CALL(name, Arguments) [&](AppDelegateSubscriber& s) { return s.name Arguments; }
#define PLATFORM_THROUGH_Launch(name, Arguments) throughLaunch(PLATFORM_CHAIN_CALL(name, Arguments))
#define PLATFORM_THROUGH_Notice(name, Arguments) throughNotice(PLATFORM_CHAIN_CALL(name, Arguments))
#define PLATFORM_THROUGH_Question(name, Arguments) throughQuestion(PLATFORM_CHAIN_CALL(name, Arguments))
#define PLATFORM_THROUGH_Orientations(name, Arguments) throughOrientations(PLATFORM_CHAIN_CALL(name, Arguments))
#define PLATFORM_THROUGH_Completion(name, Arguments) \
  throughCompletion(std::move(completion), [&](AppDelegateSubscriber& s, auto completion) { return s.name Arguments; })
#define PLATFORM_DEFINE_MANAGER_CALLBACK(Kind, Result, name, Parameters, Arguments) \
  Result AppDelegateSubscriberManager::name Parameters {                           \
    CHECK_ON_MAIN_THREAD();                                                        \
    return PLATFORM_THROUGH_##Kind(name, Arguments);                               \
  }
PLATFORM_APPLICATION_DELEGATE_CALLBACKS(PLATFORM_DEFINE_MANAGER_CALLBACK)
#undef PLATFORM_DEFINE_MANAGER_CALLBACK
#undef PLATFORM_THROUGH_Completion
#undef PLATFORM_THROUGH_Orientations
#undef PLATFORM_THROUGH_Question
#undef PLATFORM_THROUGH_Notice
#undef PLATFORM_THROUGH_Launch
#undef PLATFORM_CHAIN_CALL

}  // namespace platform
