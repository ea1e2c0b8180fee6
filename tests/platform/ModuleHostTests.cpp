/*
 * Tests ModuleHost through JavaScriptHandle calls into EchoModule. Arguments are checked for type,
 * count and nesting depth before a function's body runs. Thrown errors and unknown names come back
 * as rejections, and async functions run on their queue and settle once. Only declared events
 * reach listeners, observing starts and stops with them, and the lifecycle hooks run on destroy.
 * EchoModule counts body runs and hook calls, so each test can tell whether a body ran or a hook
 * fired.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/log/LogSink.h"
#include "platform/modulehost/JavaScriptHandle.h"
#include "platform/modulehost/ModuleHost.h"
#include "platform/testing/TestEnvironment.h"

namespace platform {
namespace {

class EchoModule final : public Module {
public:
  std::shared_ptr<SerialQueue> queue = SerialQueue::make("echo");
  std::atomic<bool> ranOnQueue{false};
  std::atomic<int> bodies{0};
  int starts = 0, stops = 0, creates = 0, destroys = 0;

  ModuleDefinition definition() override {
    ModuleDefinition d("Echo");
    d.events({"onEcho"});
    // A string is required and an integer optional; a missing optional arrives as null, so "n" is
    // null in the result.
    d.function("typed", {required(ValueType::String), optional(ValueType::Integer)}, [this](const Arguments& a) {
      ++bodies;
      return Json{{"s", a[0]}, {"n", a[1]}};
    });
    d.function("any", {required(ValueType::Any)}, [this](const Arguments&) {
      ++bodies;
      return Value(true);
    });
    d.function("fails", {}, [](const Arguments&) -> Value { throw ModuleException("ERR_X", "broken"); });
    d.asyncFunction("onQueue", {}, [this](const Arguments&, Promise p) {
      ranOnQueue = queue->isCurrent();
      p.resolve("done");
    }).runOn(queue);
    d.asyncFunction("later", {}, [](const Arguments&, Promise p) {
      // Resolves and then rejects in the same task; the test expects Resolved with 1, so only the
      // first settlement takes effect.
      MainQueue::shared().post([p] { p.resolve(1); p.reject("late", "ignored"); });
    });
    d.asyncFunction("emit", {required(ValueType::Object)}, [this](const Arguments& a, Promise p) {
      sendEvent("onEcho", a[0]);
      // Not among the declared events, so listeners must never see it.
      sendEvent("undeclared", a[0]);
      p.resolve();
    });
    d.onCreate([this] { ++creates; });
    d.onDestroy([this] { ++destroys; });
    d.onStartObserving([this] { ++starts; });
    d.onStopObserving([this] { ++stops; });
    return d;
  }
};

class ModuleHostTest : public ::testing::Test {
protected:
  testing::TestEnvironment env_;
  std::shared_ptr<ModuleHost> host_ = ModuleHost::make();
  std::shared_ptr<EchoModule> module_ = std::make_shared<EchoModule>();
  void SetUp() override { host_->registerModule(module_); }
};

TEST_F(ModuleHostTest, argumentsAreCheckedBeforeTheBodyRuns) {
  struct Case {
    const char* name;
    Json args;
    bool accepted;
  };
  // 3.0 passes as an integer because its value is whole, while 1.5 and an extra argument are
  // refused. The bodies counter shows a refused call never reaches the body.
  const Case cases[] = {
      {"string only", Json::array({"a"}), true},
      {"string and integer", Json::array({"a", 3}), true},
      {"integral double", Json::array({"a", 3.0}), true},
      {"null optional", Json::array({"a", nullptr}), true},
      {"missing required", Json::array(), false},
      {"wrong type", Json::array({1}), false},
      {"fractional integer", Json::array({"a", 1.5}), false},
      {"too many", Json::array({"a", 1, 2}), false},
  };
  JavaScriptHandle js(host_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = module_->bodies;
    auto outcome = js.call("Echo.typed", c.args)->outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind == CallOutcome::Kind::Returned, c.accepted);
    EXPECT_EQ(module_->bodies - before, c.accepted ? 1 : 0);
  }
  EXPECT_EQ(js.call("Echo.typed", Json::array({"a"}))->outcome()->value, (Json{{"s", "a"}, {"n", nullptr}}));
}

// Produces exactly depth levels: depth 1 is [] and depth 2 is [[]], which is why the loop starts
// at 1.
Json nestedArrays(int depth) {
  Json value = Json::array();
  for (int i = 1; i < depth; ++i) value = Json::array({std::move(value)});
  return value;
}

TEST_F(ModuleHostTest, deeplyNestedArgumentsAreRefusedBeforeTheyAreCopied) {
  struct Case {
    const char* name;
    const char* function;
    int depth;
    bool accepted;
  };
  // Each argument is wrapped in the argument array, yet 256 passes and 257 fails, so the bound
  // counts levels within one argument. The wrong-type row is refused with the depth message too,
  // so the depth check runs before the type check.
  const Case cases[] = {
      {"any, at the bound", "Echo.any", 256, true},
      {"any, one past the bound", "Echo.any", 257, false},
      {"any, 100000 deep", "Echo.any", 100000, false},
      {"wrong type, 100000 deep", "Echo.typed", 100000, false},
  };
  JavaScriptHandle js(host_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = module_->bodies;
    auto outcome = js.call(c.function, Json::array({nestedArrays(c.depth)}))->outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind == CallOutcome::Kind::Returned, c.accepted);
    EXPECT_EQ(module_->bodies - before, c.accepted ? 1 : 0);
    if (!c.accepted) {
      EXPECT_NE(outcome->message.find("nested deeper than 256 levels"), std::string::npos);
    }
  }
}

TEST_F(ModuleHostTest, failuresRejectWithTheReason) {
  JavaScriptHandle js(host_);
  // The ModuleException message becomes the rejection's message.
  auto thrown = js.call("Echo.fails")->outcome();
  EXPECT_EQ(thrown->kind, CallOutcome::Kind::Rejected);
  EXPECT_EQ(thrown->message, "broken");
  // An unknown module, an unknown function and a name without a dot are each answered with a
  // rejection.
  EXPECT_EQ(js.call("Nope.fails")->outcome()->kind, CallOutcome::Kind::Rejected);
  EXPECT_EQ(js.call("Echo.nope")->outcome()->kind, CallOutcome::Kind::Rejected);
  EXPECT_EQ(js.call("nodot")->outcome()->kind, CallOutcome::Kind::Rejected);
}

TEST_F(ModuleHostTest, asyncFunctionsRunOnTheirQueueAndSettleOnce) {
  JavaScriptHandle js(host_);
  auto onQueue = js.call("Echo.onQueue");
  auto later = js.call("Echo.later");
  // Runs the queued work, so both async calls have settled before their outcomes are read.
  env_.settle();
  EXPECT_TRUE(module_->ranOnQueue);
  EXPECT_EQ(onQueue->outcome()->value, "done");
  EXPECT_EQ(later->outcome()->kind, CallOutcome::Kind::Resolved);
  EXPECT_EQ(later->outcome()->value, 1);
}

TEST_F(ModuleHostTest, eventsReachListenersAndObservingFollowsThem) {
  {
    JavaScriptHandle js(host_);
    js.listen("Echo");
    // The first listener of the module starts observing.
    EXPECT_EQ(module_->starts, 1);
    js.call("Echo.emit", Json::array({Json{{"k", 1}}}));
    env_.settle();
    auto events = js.events();
    ASSERT_EQ(events.size(), 1u);  // undeclared events are dropped
    EXPECT_EQ(events[0].name, "onEcho");
    EXPECT_EQ(events[0].body, (Json{{"k", 1}}));
  }
  // Destroying the only listening handle stops observing.
  EXPECT_EQ(module_->stops, 1);
  // destroy runs the onDestroy hook once; onCreate also ran exactly once. A call made afterwards
  // is rejected.
  host_->destroy();
  EXPECT_EQ(module_->creates, 1);
  EXPECT_EQ(module_->destroys, 1);
  JavaScriptHandle js(host_);
  EXPECT_EQ(js.call("Echo.typed", Json::array({"a"}))->outcome()->kind, CallOutcome::Kind::Rejected);
}

TEST_F(ModuleHostTest, aLogListenerMayAskTheHostAboutTheUndeclaredEventItHears) {
  std::vector<std::string> namesSeen;
  const Subscription logs =
      LogSink::debug().addListener([&](LogSinkKind, const std::string&) { namesSeen = host_->moduleNames(); });
  // On a thread of its own, so that a hang fails the test instead of the run.
  std::promise<void> sent;
  auto done = sent.get_future();
  std::thread sender([&] {
    module_->sendEvent("undeclared");
    sent.set_value();
  });
  // A sender that never returns cannot be joined: stop with the reason.
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    fatalError("the log listener blocked on the host's lock");
  }
  sender.join();
  // Shows the listener ran and got the host's one registered module.
  EXPECT_EQ(namesSeen, (std::vector<std::string>{"Echo"}));
}

}  // namespace
}  // namespace platform
