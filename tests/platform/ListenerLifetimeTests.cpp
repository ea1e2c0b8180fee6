#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/modulehost/JavaScriptHandle.h"
#include "platform/modulehost/ModuleHost.h"
#include "platform/testing/TestEnvironment.h"

namespace platform {
namespace {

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
    return host_->addEventListener("Ping", [this](const ModuleEvent&) {
      entered_.set_value();
      release_.get_future().wait();
      afterRelease();
    });
  }

  void sendFromAnotherThread() {
    sender_ = std::thread([this] { module_->sendEvent("onPing"); });
    entered_.get_future().wait();
  }

  void releaseAndJoin() {
    release_.set_value();
    sender_.join();
  }

  testing::TestEnvironment env_;
  std::shared_ptr<ModuleHost> host_ = ModuleHost::make();
  std::shared_ptr<PingModule> module_ = std::make_shared<PingModule>();
  std::promise<void> entered_;
  std::promise<void> release_;
  std::function<void()> afterRelease = [] {};
  std::thread sender_;
};

TEST_F(ListenerLifetimeTest, aListenerCancelledWhileAnEventIsUnderWayDoesNotRunForIt) {
  auto first = holdingListener();
  std::atomic<int> laterRuns{0};
  auto later = host_->addEventListener("Ping", [&](const ModuleEvent&) { ++laterRuns; });
  sendFromAnotherThread();  // the event has picked both listeners
  later.cancel();
  releaseAndJoin();
  EXPECT_EQ(laterRuns.load(), 0);
}

TEST_F(ListenerLifetimeTest, cancelWaitsForTheCallInFlight) {
  auto first = holdingListener();
  std::atomic<bool> cancelStarted{false}, cancelReturned{false}, returnedBeforeTheCallEnded{false};
  afterRelease = [&] { returnedBeforeTheCallEnded = cancelReturned.load(); };
  sendFromAnotherThread();
  std::thread canceller([&] {
    cancelStarted = true;
    first.cancel();
    cancelReturned = true;
  });
  while (!cancelStarted) std::this_thread::yield();
  releaseAndJoin();
  canceller.join();
  EXPECT_FALSE(returnedBeforeTheCallEnded.load());
  EXPECT_TRUE(cancelReturned.load());
}

TEST_F(ListenerLifetimeTest, aListenerMayCancelItselfAndAHandleMayGoWhileEventsArrive) {
  Subscription self;
  int selfRuns = 0;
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
  for (int i = 0; i < 200; ++i) {
    auto handle = std::make_unique<JavaScriptHandle>(host_);
    handle->listenToAllEvents([](const ModuleEvent&) {});
    handle.reset();
  }
  stop = true;
  sender.join();
}

}  // namespace
}  // namespace platform
