/*
 * Tests how a module host passes native shared objects to JavaScript. A module function returns a
 * shared object as a handle value holding its class name and a per-host id, and callObjectFunction
 * and construct find the object through that handle. Events an object emits reach listeners of
 * addSharedObjectListener only while the host holds the object under an id; events its class does
 * not declare are logged to the debug sink and not delivered. SharedObjectTest registers a
 * CounterModule with a new host for each test and reads call results through value().
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/log/LogSink.h"
#include "platform/modulehost/ClassDefinition.h"
#include "platform/modulehost/JavaScriptHandle.h"
#include "platform/modulehost/ModuleHost.h"
#include "platform/testing/TestEnvironment.h"

namespace platform {
namespace {

// Shared object holding an atomic count, so adds from several threads do not race.
class Counter final : public SharedObject {
public:
  explicit Counter(int start) : value(start) {}
  std::atomic<int> value;
};

// A shared object type that no class definition names.
class Stranger final : public SharedObject {};

class CounterModule final : public Module {
public:
  // One counter starting at 7, returned by every sharedCounter call.
  std::shared_ptr<Counter> shared = std::make_shared<Counter>(7);

  ModuleDefinition definition() override {
    ModuleDefinition d("Counters");
    d.function("sharedCounter", {}, [this](const Arguments&) { return host()->javaScriptValue(shared); });
    d.function("stranger", {}, [this](const Arguments&) { return host()->javaScriptValue(std::make_shared<Stranger>()); });
    // Binds the class name Counter to the C++ type, so the host can name a returned Counter in its
    // handle; tick is its only declared event.
    d.sharedObjectClass("Counter", typeid(Counter))
        .events({"tick"})
        .constructor({required(ValueType::Integer)}, [](const Arguments& a) { return std::make_shared<Counter>(a[0].get<int>()); })
        .function<Counter>("add", {required(ValueType::Integer)}, [](Counter& c, const Arguments& a) {
          c.value += a[0].get<int>();
          c.emit("tick", Value::array({c.value.load()}));
          // Emits an event that Counter does not declare, so each add writes one debug log line.
          c.emit("undeclared");
          return Value(c.value.load());
        });
    return d;
  }
};

class SharedObjectTest : public ::testing::Test {
protected:
  void SetUp() override { host_->registerModule(module_); }
  Value value(const std::shared_ptr<PendingCall>& call) {
    auto outcome = call->outcome();
    // A missing outcome and a rejected one both become the string rejected, so tests compare a
    // single value either way.
    return outcome && outcome->kind != CallOutcome::Kind::Rejected ? outcome->value : Value("rejected");
  }

  testing::TestEnvironment env_;
  std::shared_ptr<ModuleHost> host_ = ModuleHost::make();
  std::shared_ptr<CounterModule> module_ = std::make_shared<CounterModule>();
  JavaScriptHandle js_{host_};
};

TEST_F(SharedObjectTest, objectsTravelAsHandlesAndTheirFunctionsAndEventsWork) {
  std::vector<std::string> events;
  auto listening = host_->addSharedObjectListener([&](const SharedObjectEvent& e) {
    events.push_back(e.className + "#" + std::to_string(e.objectId) + " " + e.name + " " + e.arguments.dump());
  });
  const Value handle = value(js_.call("Counters.sharedCounter"));
  // The first object handed out gets id 1, and later sharedCounter calls return the same object,
  // so they return the same handle.
  EXPECT_EQ(handle, Value({{"$sharedObject", {{"class", "Counter"}, {"id", 1}}}}));
  EXPECT_EQ(value(js_.call("Counters.sharedCounter")), handle) << "one id per object";
  // 7 plus 3 gives 10.
  EXPECT_EQ(value(host_->callObjectFunction(handle, "add", Value::array({3}))), 10);
  const Value made = value(host_->construct("Counters", "Counter", Value::array({100})));
  // The constructed object gets the next id, 2.
  EXPECT_EQ(SharedObjectRegistry::handleId(made), 2u);
  EXPECT_EQ(value(host_->callObjectFunction(made, "add", Value::array({1}))), 101);
  EXPECT_EQ(events, (std::vector<std::string>{"Counter#1 tick [10]", "Counter#2 tick [101]"}));
  EXPECT_EQ(LogSink::debug().lines(), (std::vector<std::string>{"Event 'undeclared' is not declared by class 'Counter'",
                                                                "Event 'undeclared' is not declared by class 'Counter'"}));

  // Releasing id 2 ends the host's hold on the constructed object, so calls through its handle are
  // rejected afterwards.
  host_->sharedObjects()->release(2);
  EXPECT_EQ(value(host_->callObjectFunction(made, "add", Value::array({1}))), "rejected") << "JavaScript let it go";
  EXPECT_EQ(value(js_.call("Counters.stranger")), "rejected") << "no class declares its type";
  // Only the shared counter under id 1 is still held; the stranger got no id.
  EXPECT_EQ(host_->sharedObjects()->count(), 1u);
}

TEST_F(SharedObjectTest, aHandleOfOneHostNamesNothingInAnother) {
  const Value first = value(js_.call("Counters.sharedCounter"));
  auto other = ModuleHost::make();
  other->registerModule(std::make_shared<CounterModule>());
  const Value second = value(JavaScriptHandle(other).call("Counters.sharedCounter"));
  EXPECT_NE(SharedObjectRegistry::handleId(first), SharedObjectRegistry::handleId(second));
  // Ids belong to one host: the first host's handle finds nothing in other, and the shared counter
  // stays at 7.
  EXPECT_EQ(value(other->callObjectFunction(first, "add", Value::array({1}))), "rejected");
  EXPECT_EQ(module_->shared->value.load(), 7);
}

TEST_F(SharedObjectTest, anObjectJavaScriptDoesNotHoldEmitsToNoOne) {
  int events = 0;
  auto listening = host_->addSharedObjectListener([&](const SharedObjectEvent&) { ++events; });
  // No handle for the shared counter was handed out in this test, so the host holds no id for it
  // and the tick reaches no listener.
  module_->shared->emit("tick");
  EXPECT_EQ(events, 0);
}

TEST_F(SharedObjectTest, handlesAndEventsFromManyThreads) {
  std::atomic<int> events{0};
  auto listening = host_->addSharedObjectListener([&](const SharedObjectEvent&) { ++events; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        const Value handle = value(js_.call("Counters.sharedCounter"));
        host_->callObjectFunction(handle, "add", Value::array({1}));
      }
    });
  }
  for (auto& t : threads) t.join();
  // Four threads each add 1 a hundred times to a counter starting at 7, which gives 407; each add
  // emits one tick, 400 in all.
  EXPECT_EQ(module_->shared->value.load(), 407);
  EXPECT_EQ(events.load(), 400);
}

}  // namespace
}  // namespace platform
