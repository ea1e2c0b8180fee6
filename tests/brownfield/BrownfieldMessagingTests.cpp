/*
 * Tests of the bridge between host code and JavaScript messages. Each test drives the fixture's
 * module host through its JavaScript handle, or calls BrownfieldMessaging directly, then checks
 * JavaScript's recorded events or the host listeners' calls. The BrownfieldMessagingInternal
 * registry holds whichever module currently observes, so several tests check what it holds as
 * observers come and go. Listener tests cover the snapshot a delivery takes, removal from inside a
 * listener, and removal racing a call in flight. The last tests cover argument rejection and
 * navigation notices posted later from the main queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <regex>
#include <thread>

#include "brownfield/BrownfieldMessaging.h"
#include "brownfield/BrownfieldMessagingInternal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/ListenerSlot.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/brownfield/BrownfieldFixture.h"

namespace tessaly {
namespace {

using platform::Json;

class BrownfieldMessagingTest : public ::testing::Test, protected testing::BrownfieldFixture {
protected:
  // Keeps only the bodies of the onMessage events JavaScript recorded for the messaging module, in
  // recorded order, so comparisons need no event names.
  std::vector<Json> onMessage() {
    std::vector<Json> bodies;
    for (const auto& e : js_.events("ExpoBrownfieldModule", "onMessage")) bodies.push_back(e.body);
    return bodies;
  }
};

TEST_F(BrownfieldMessagingTest, aHostMessageBeforeJavaScriptObservesIsDroppedForGood) {
  // Sent before listen, so the test expects it to be neither delivered now nor replayed once
  // JavaScript starts observing.
  BrownfieldMessaging::sendMessage({{"n", 1}});
  js_.listen("ExpoBrownfieldModule");
  EXPECT_TRUE(onMessage().empty()) << "nothing is queued for later";
  // The null member shows the body arrives whole, with a null value kept rather than stripped.
  BrownfieldMessaging::sendMessage({{"n", 2}, {"gone", nullptr}});
  EXPECT_EQ(onMessage(), (std::vector<Json>{{{"n", 2}, {"gone", nullptr}}}));
}

TEST_F(BrownfieldMessagingTest, stopOfObservingDetachesTheModule) {
  {
    // This handle observes only inside the braces; its destruction ends observing, and the
    // registry is expected to let go of the module then.
    platform::JavaScriptHandle listener(host_);
    listener.listen("ExpoBrownfieldModule");
    EXPECT_EQ(BrownfieldMessagingInternal::shared().expoModule(), messagingModule_);
  }
  EXPECT_FALSE(BrownfieldMessagingInternal::shared().expoModule());
}

TEST_F(BrownfieldMessagingTest, anOlderModuleThatStopsObservingLeavesTheNewerOne) {
  auto laterHost = platform::ModuleHost::make();
  auto later = std::make_shared<ExpoBrownfieldModule>();
  laterHost->registerModule(later);
  // laterJs outlives the inner scope, so only the older handle stops observing; the later module
  // must stay registered, and the one message reaches laterJs exactly once.
  platform::JavaScriptHandle laterJs(laterHost);
  {
    platform::JavaScriptHandle older(host_);
    older.listen("ExpoBrownfieldModule");
    laterJs.listen("ExpoBrownfieldModule");
  }
  EXPECT_EQ(BrownfieldMessagingInternal::shared().expoModule(), later);
  BrownfieldMessaging::sendMessage({{"n", 1}});
  EXPECT_EQ(laterJs.events("ExpoBrownfieldModule", "onMessage").size(), 1u);
}

TEST_F(BrownfieldMessagingTest, sendMessageFromJavaScriptReachesEveryListenerOnce) {
  std::vector<std::string> heard;
  auto listener = [&heard](const Json& message) { heard.push_back(message.dump()); };
  const auto a = BrownfieldMessaging::addListener(listener);
  const auto b = BrownfieldMessaging::addListener(listener);
  // Registering the same callable twice yields two distinct ids and two deliveries, so heard holds
  // the same JSON twice.
  EXPECT_NE(a, b);
  // Ids are expected to be uppercase hexadecimal in 8-4-4-4-12 groups.
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));

  // sendMessage resolves with null once the listeners have run.
  EXPECT_EQ(returned(js_.call("ExpoBrownfieldModule.sendMessage", Json::array({{{"k", "v"}}}))), nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{R"({"k":"v"})", R"({"k":"v"})"}));

  // Unknown ids and a second removal change nothing.
  BrownfieldMessaging::removeListener("never-returned");
  BrownfieldMessaging::removeListener(a);
  // The second removal of a is a no-op, so only b hears the empty object that follows.
  BrownfieldMessaging::removeListener(a);
  heard.clear();
  js_.call("ExpoBrownfieldModule.sendMessage", Json::array({Json::object()}));
  EXPECT_EQ(heard, (std::vector<std::string>{"{}"}));
  BrownfieldMessaging::removeListener(b);
}

TEST_F(BrownfieldMessagingTest, aDeliveryCallsTheListenersRegisteredWhenItBegan) {
  int calls = 0;
  std::string self, late;
  // self is captured by reference, so the listener reads the id that is assigned after addListener
  // returns.
  self = BrownfieldMessaging::addListener([&](const Json&) {
    ++calls;
    BrownfieldMessaging::removeListener(self);
    // The empty check adds late only once. Trace: the first send runs self (1), which removes
    // itself and adds late, then other (2). The second send runs other (3) and late (+100, giving
    // 103).
    if (late.empty()) late = BrownfieldMessaging::addListener([&](const Json&) { calls += 100; });
  });
  const auto other = BrownfieldMessaging::addListener([&](const Json&) { ++calls; });
  js_.call("ExpoBrownfieldModule.sendMessage", Json::array({Json::object()}));
  EXPECT_EQ(calls, 2) << "both ran; the one added during the delivery did not";
  js_.call("ExpoBrownfieldModule.sendMessage", Json::array({Json::object()}));
  EXPECT_EQ(calls, 103);
  BrownfieldMessaging::removeListener(other);
  BrownfieldMessaging::removeListener(late);
}

TEST_F(BrownfieldMessagingTest, aListenerRemovedDuringADeliveryBeforeItsTurnDoesNotRun) {
  // Two listeners that remove each other: whichever runs first, the other
  // is gone by its turn.
  int calls = 0;
  std::string first, second;
  first = BrownfieldMessaging::addListener([&](const Json&) {
    ++calls;
    BrownfieldMessaging::removeListener(second);
  });
  second = BrownfieldMessaging::addListener([&](const Json&) {
    ++calls;
    BrownfieldMessaging::removeListener(first);
  });
  js_.call("ExpoBrownfieldModule.sendMessage", Json::array({Json::object()}));
  // Exactly one of the two runs, whichever goes first, because it removes the other before the
  // other's turn.
  EXPECT_EQ(calls, 1);
  BrownfieldMessaging::removeListener(first);
  BrownfieldMessaging::removeListener(second);
}

// Kept at namespace scope so the capture-less hook lambda below can set it.
std::atomic<bool> removalBlocked{false};

TEST_F(BrownfieldMessagingTest, removeListenerWaitsForTheCallInFlight) {
  std::promise<void> entered, release;
  std::atomic<bool> removed{false}, removedBeforeTheCallEnded{false};
  // The listener parks inside its call until release is set, and records whether removeListener
  // had already returned by then.
  const auto id = BrownfieldMessaging::addListener([&](const Json&) {
    entered.set_value();
    release.get_future().wait();
    removedBeforeTheCallEnded = removed.load();
  });
  // Delivers on its own thread straight through the internal registry, with no JavaScript call
  // involved.
  std::thread delivery([] { BrownfieldMessagingInternal::shared().deliverMessage(Json::object()); });
  entered.get_future().wait();
  removalBlocked = false;
  // The hook is installed only after the listener has entered, so any block it reports comes from
  // this removal.
  platform::ListenerGate::setCloseBlocksHook([] { removalBlocked = true; });
  std::thread remover([&] {
    BrownfieldMessaging::removeListener(id);
    removed = true;
  });
  while (!removalBlocked && !removed) std::this_thread::yield();
  release.set_value();  // only once the removal blocked, or returned
  delivery.join();
  remover.join();
  // Cleared so that later tests run without the hook.
  platform::ListenerGate::setCloseBlocksHook(nullptr);
  EXPECT_FALSE(removedBeforeTheCallEnded.load());
}

TEST_F(BrownfieldMessagingTest, sendMessageWithoutListenersAndBadArgumentsAreHandled) {
  // With no listeners at all, sendMessage still resolves with null.
  EXPECT_EQ(returned(js_.call("ExpoBrownfieldModule.sendMessage", Json::array({Json::object()}))), nullptr);
  struct Case {
    const char* function;
    Json args;
  };
  // Each case has a wrong argument type or count: a string message, no message, a non-boolean for
  // popToNative, or no argument for setNativeBackEnabled.
  const Case cases[] = {
      {"sendMessage", Json::array({"text"})},
      {"sendMessage", Json::array()},
      {"popToNative", Json::array({"yes"})},
      {"popToNative", Json::array({1})},
      {"setNativeBackEnabled", Json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + c.args.dump());
    auto outcome = js_.call(std::string("ExpoBrownfieldModule.") + c.function, c.args)->outcome();
    // The outcome exists as soon as call returns: the rejection is made synchronously.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, platform::CallOutcome::Kind::Rejected);
  }
}

TEST_F(BrownfieldMessagingTest, navigationFunctionsReturnAtOnceAndPostFromTheMainQueue) {
  std::vector<std::string> posted;
  std::vector<platform::NotificationObserver> observers;
  for (const char* name : {"popToNative", "setNativeBackEnabled"}) {
    observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, platform::DeliveryQueue::PostingThread, [&posted](const platform::Notification& n) {
          EXPECT_TRUE(platform::MainThread::isCurrent());
          posted.push_back(n.name + " " + n.userInfo.dump());
        }));
  }
  EXPECT_EQ(returned(js_.call("ExpoBrownfieldModule.popToNative", Json::array({true}))), nullptr);
  EXPECT_EQ(returned(js_.call("ExpoBrownfieldModule.setNativeBackEnabled", Json::array({false}))), nullptr);
  // The calls have returned but nothing is posted yet; only env_.settle() runs the queued
  // main-queue work, after which both notices appear in call order with their userInfo.
  EXPECT_TRUE(posted.empty());
  env_.settle();
  EXPECT_EQ(posted, (std::vector<std::string>{R"(popToNative {"animated":true})",
                                              R"(setNativeBackEnabled {"enabled":false})"}));
  // Removed so that the default centre carries no observers into other tests.
  for (const auto& o : observers) platform::NotificationCenter::defaultCenter().removeObserver(o);
}

}  // namespace
}  // namespace tessaly
