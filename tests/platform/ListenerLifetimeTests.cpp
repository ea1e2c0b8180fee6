/*
 * Tests the promise every listener list keeps when a subscription is cancelled during a delivery.
 * A listener the delivery has picked but not yet called is skipped. A cancel from another thread
 * blocks until the call in flight ends. A listener that cancels itself does not block.
 * ListenerLifetimeTest checks this on ModuleHost events, holding the sending thread inside the
 * first listener with a pair of promises. ListenerListTest repeats it for each list named in
 * kListNames. The last two tests check ListenerTable's order and bookkeeping, and that
 * ListenerGate stops a leave with no matching enter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/CallRecorder.h"
#include "platform/foundation/ListenerSlot.h"
#include "platform/foundation/ListenerTable.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/log/LogSink.h"
#include "platform/modulehost/JavaScriptHandle.h"
#include "platform/modulehost/ModuleHost.h"
#include "platform/testing/TestEnvironment.h"

namespace platform {
namespace {

// Set once a cancel blocks for a call in flight on another thread.
std::atomic<bool> cancelBlocked{false};

// Cancels `subscription` on a thread of its own and returns once that cancel
// either blocks for the call in flight or has returned without waiting.
class CancelOnAnotherThread {
public:
  // Clears the flag and installs a hook that ListenerGate fires when a close has to wait. It then
  // spins until the cancel blocked or returned, so the caller releases the held call only after
  // the cancel has reached the gate; released earlier, the test would pass without checking any
  // waiting.
  explicit CancelOnAnotherThread(Subscription& subscription) {
    cancelBlocked = false;
    ListenerGate::setCloseBlocksHook([] { cancelBlocked = true; });
    // Captures the subscription by reference, so it must outlive this object.
    thread_ = std::thread([this, &subscription] {
      subscription.cancel();
      returned = true;
    });
    while (!cancelBlocked && !returned) std::this_thread::yield();
  }
  // Joins before removing the hook, so the cancel has finished and the next test starts with no
  // hook installed.
  ~CancelOnAnotherThread() {
    thread_.join();
    ListenerGate::setCloseBlocksHook(nullptr);
  }
  // Written by the cancel thread; read on the sending thread through afterRelease when the held
  // call ends.
  std::atomic<bool> returned{false};

private:
  std::thread thread_;
};

class PingModule final : public Module {
public:
  ModuleDefinition definition() override {
    ModuleDefinition d("Ping");
    d.events({"onPing"});
    return d;
  }
};

// An event sent from a thread of its own, whose first listener holds the
// sending thread until the test lets it go.
class ListenerLifetimeTest : public ::testing::Test {
protected:
  void SetUp() override { host_->registerModule(module_); }

  Subscription holdingListener() {
    // Signals entered_, waits for release_, then runs afterRelease. The promises are single use,
    // so each fixture instance can hold only one delivery.
    return host_->addEventListener("Ping", [this](const ModuleEvent&) {
      entered_.set_value();
      release_.get_future().wait();
      afterRelease();
    });
  }

  void sendFromAnotherThread() {
    // Returning after entered_ means the delivery has begun and its first listener is now held on
    // sender_.
    sender_ = std::thread([this] { module_->sendEvent("onPing"); });
    entered_.get_future().wait();
  }

  void releaseAndJoin() {
    // Release must come before join: the sender is blocked in the listener until release_ is set,
    // so joining first would hang.
    release_.set_value();
    sender_.join();
  }

  testing::TestEnvironment env_;
  std::shared_ptr<ModuleHost> host_ = ModuleHost::make();
  std::shared_ptr<PingModule> module_ = std::make_shared<PingModule>();
  std::promise<void> entered_;
  std::promise<void> release_;
  // Runs on the sending thread right after the held call is released. A test may replace it before
  // releasing to sample state at that moment; the promise orders the write before the read.
  std::function<void()> afterRelease = [] {};
  std::thread sender_;
};

TEST_F(ListenerLifetimeTest, aListenerCancelledWhileAnEventIsUnderWayDoesNotRunForIt) {
  auto first = holdingListener();
  std::atomic<int> laterRuns{0};
  auto later = host_->addEventListener("Ping", [&](const ModuleEvent&) { ++laterRuns; });
  sendFromAnotherThread();  // the event has picked both listeners
  // later was already picked by the held delivery, so its run after the release must be skipped.
  later.cancel();
  releaseAndJoin();
  EXPECT_EQ(laterRuns.load(), 0);
}

TEST_F(ListenerLifetimeTest, cancelWaitsForTheCallInFlight) {
  auto first = holdingListener();
  std::atomic<bool> returnedBeforeTheCallEnded{false};
  sendFromAnotherThread();
  {
    CancelOnAnotherThread cancel(first);
    // Records whether the blocked cancel had already returned by the time the held call finishes;
    // the cancel must still be waiting.
    afterRelease = [&] { returnedBeforeTheCallEnded = cancel.returned.load(); };
    releaseAndJoin();  // only once the cancel blocked, or returned
  }
  EXPECT_FALSE(returnedBeforeTheCallEnded.load());
}

TEST_F(ListenerLifetimeTest, aListenerMayCancelItselfAndAHandleMayGoWhileEventsArrive) {
  Subscription self;
  int selfRuns = 0;
  // self is captured by reference and filled in after addEventListener returns. The first send
  // runs the listener, which cancels itself, and the second send finds nothing, so the count is 1.
  self = host_->addEventListener("Ping", [&](const ModuleEvent&) {
    ++selfRuns;
    self.cancel();  // must not wait for itself
  });
  module_->sendEvent("onPing");
  module_->sendEvent("onPing");
  EXPECT_EQ(selfRuns, 1);

  // Handles come and go while another thread keeps sending (run under
  // ThreadSanitizer, this shows no handle is touched after it went).
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    while (!stop) module_->sendEvent("onPing", Json{{"n", 1}});
  });
  // Each handle listens to every event and is destroyed while the sender keeps delivering, so
  // destroying a handle must end its listening before the handle is freed.
  for (int i = 0; i < 200; ++i) {
    auto handle = std::make_unique<JavaScriptHandle>(host_);
    handle->listenToAllEvents([](const ModuleEvent&) {});
    handle.reset();
  }
  stop = true;
  sender.join();
}

// Every other list of listeners in the platform keeps the same promise.
const char* const kListNames[] = {"sharedObjects",        "logSink",      "logSinkGlobal", "notificationCenter",
                                  "notificationObserve", "callRecorder", "listenerTableKey"};

struct ListenerListCase {
  // Adds a listener to a list of its kind; sends once through that list.
  std::function<Subscription(std::function<void()>)> listen;
  std::function<void()> send;
};

// In the order of kListNames; made only when a test runs (shared objects
// take process-wide ids).
std::vector<ListenerListCase> listenerLists() {
  // Each list's owner is held by shared_ptr captured in both lambdas, so it lives as long as the
  // copied case.
  auto center = std::make_shared<NotificationCenter>();
  auto recorder = std::make_shared<CallRecorder<int>>();
  auto table = std::make_shared<ListenerTable<std::string>>();
  auto registry = SharedObjectRegistry::make();
  auto object = std::make_shared<SharedObject>();
  // Hands the object to the registry with onChange declared; the send lambda emits that event to
  // reach registry listeners.
  registry->handle(object, "Thing", {"onChange"});
  return {
      {[registry](std::function<void()> f) { return registry->addListener([f](const auto&) { f(); }); },
       [object] { object->emit("onChange"); }},
      {[](std::function<void()> f) { return LogSink::debug().addListener([f](auto, const auto&) { f(); }); },
       [] { debugLog("line"); }},
      {[](std::function<void()> f) { return LogSink::addGlobalListener([f](auto, const auto&) { f(); }); },
       [] { systemLog("line"); }},
      {[center](std::function<void()> f) {
         auto token = center->addObserver("n", nullptr, DeliveryQueue::PostingThread, [f](const auto&) { f(); });
         // addObserver returns a token, so it is wrapped in a Subscription whose cancel removes
         // the observer; that lets this API run through the same checks as observe below.
         return Subscription([center, token] { center->removeObserver(token); });
       },
       [center] { center->post("n"); }},
      {[center](std::function<void()> f) {
         return center->observe("n", nullptr, DeliveryQueue::PostingThread, [f](const auto&) { f(); });
       },
       [center] { center->post("n"); }},
      {[recorder](std::function<void()> f) { return recorder->addListener([f](int) { f(); }); },
       [recorder] { recorder->record(1); }},
      {[table](std::function<void()> f) { return table->subscribe("k", std::move(f)); },
       [table] { table->notify("k"); }},
  };
}

class ListenerListTest : public ::testing::TestWithParam<std::size_t> {
protected:
  testing::TestEnvironment env_;
  // listenerLists is called anew for each test, so every test gets fresh lists; GetParam picks the
  // entry in kListNames order.
  ListenerListCase list_ = listenerLists()[GetParam()];
};

TEST_P(ListenerListTest, cancelWaitsForTheCallInFlightAndALaterListenerOfThatDeliveryIsSkipped) {
  std::promise<void> entered, release;
  std::atomic<bool> returnedBeforeTheCallEnded{false};
  std::atomic<int> laterRuns{0};
  std::function<void()> afterRelease = [] {};
  auto first = list_.listen([&] {
    entered.set_value();
    release.get_future().wait();
    afterRelease();
  });
  auto later = list_.listen([&] { ++laterRuns; });
  // std::thread copies the send function and runs one delivery, which blocks in the first
  // listener.
  std::thread sender(list_.send);
  entered.get_future().wait();  // the delivery has picked both listeners
  later.cancel();
  {
    CancelOnAnotherThread cancel(first);
    afterRelease = [&] { returnedBeforeTheCallEnded = cancel.returned.load(); };
    release.set_value();
    sender.join();
  }
  EXPECT_FALSE(returnedBeforeTheCallEnded.load());
  EXPECT_EQ(laterRuns.load(), 0);
  // A later delivery must also skip the cancelled listener, so the cancel lasts beyond the
  // delivery it interrupted.
  list_.send();
  EXPECT_EQ(laterRuns.load(), 0);
}

TEST_P(ListenerListTest, aListenerMayCancelItself) {
  Subscription self;
  int runs = 0;
  self = list_.listen([&] {
    ++runs;
    self.cancel();  // must not wait for itself
  });
  list_.send();
  list_.send();
  EXPECT_EQ(runs, 1);
}

// The range covers each index of kListNames, and the name generator labels each instance with its
// list's name.
INSTANTIATE_TEST_SUITE_P(Lists, ListenerListTest, ::testing::Range<std::size_t>(0, std::size(kListNames)),
                         [](const auto& info) { return std::string(kListNames[info.param]); });

TEST(ListenerTableTest, listenersRunInRegistrationOrderAcrossKeysAndAddAndRemoveTellFirstAndLast) {
  ListenerTable<std::string, int> table;
  std::vector<std::string> seen;
  auto listen = [&](const std::string& key, const std::string& name) {
    return table.add(key, [&seen, name](int n) { seen.push_back(name + ":" + std::to_string(n)); });
  };
  const auto a1 = listen("a", "a1");
  const auto b1 = listen("b", "b1");
  const auto a2 = listen("a", "a2");
  EXPECT_TRUE(a1.firstOfKey);
  EXPECT_TRUE(b1.firstOfKey);
  EXPECT_FALSE(a2.firstOfKey);

  // Listeners run in registration order whatever the order of the keys: b and a give a1, b1, a2.
  // The repeated "b" does not run b1 twice, and the unknown key is ignored.
  table.notifyKeys({"b", "a", "b", "none"}, 1);
  table.notify("a", 2);
  table.notifyAll(3);
  EXPECT_EQ(seen, (std::vector<std::string>{"a1:1", "b1:1", "a2:1", "a1:2", "a2:2", "a1:3", "b1:3", "a2:3"}));

  struct Removal {
    ListenerTable<std::string, int>::Id id;
    bool found;
    bool lastOfKey;
  };
  // Removing a1 leaves a2, so it is not the last of "a"; removing a2 then empties the key. A
  // second removal of a2 and the unknown id 999 are both reported as not found.
  const Removal removals[] = {{a1.id, true, false}, {a2.id, true, true}, {a2.id, false, false}, {999, false, false}};
  for (const auto& r : removals) {
    SCOPED_TRACE(r.id);
    const auto removed = table.remove(r.id);
    EXPECT_EQ(removed.found, r.found);
    EXPECT_EQ(removed.lastOfKey, r.lastOfKey);
  }
  EXPECT_TRUE(listen("a", "a3").firstOfKey);  // the key's first again
  // removeKey drops every listener of "b" and reports false when the key is already gone; b1's id
  // is then unknown to remove.
  EXPECT_TRUE(table.removeKey("b"));
  EXPECT_FALSE(table.removeKey("b"));
  EXPECT_FALSE(table.remove(b1.id).found);
  seen.clear();
  table.notifyAll(4);
  EXPECT_EQ(seen, std::vector<std::string>{"a3:4"});
}

TEST(ListenerGateDeathTest, aLeaveWithoutACallInFlightStopsWithAMessage) {
  ListenerGate gate;
  // A leave with no enter before it aborts with the quoted message.
  EXPECT_DEATH(gate.leave(), "ListenerGate::leave: no call of this listener is in flight on this thread");
  // Another thread's call does not match this thread's leave.
  ASSERT_TRUE(gate.enter());
  EXPECT_DEATH(std::thread([&] { gate.leave(); }).join(), "no call of this listener is in flight");
  // Leaves the call entered above on this thread, so the gate ends with no call in flight.
  gate.leave();
}

}  // namespace
}  // namespace platform
