/*
 * Tests message sending through ClassRegistry. A class registered under a name with a factory gets
 * instance and class methods by selector. send finds the instance method of the receiver's class
 * name, and returns no value when the receiver, its class or the instance method is missing.
 */
#include <gtest/gtest.h>

#include "platform/runtime/ClassRegistry.h"

namespace platform {
namespace {

class CountingObject : public RuntimeObject {
public:
  int count = 0;
  std::string runtimeClassName() const override { return "Counter"; }
};

class Nameless : public RuntimeObject {};

TEST(RuntimeMessagingTest, aMessageReachesTheInstanceMethodOfTheReceiversClass) {
  auto cls = ClassRegistry::registerClass("Counter", [] { return std::make_shared<CountingObject>(); });
  cls->addInstanceMethod("addBy:", [](const std::shared_ptr<RuntimeObject>& receiver, const std::string&,
                                      const MethodArguments& arguments) -> std::any {
    auto& counter = dynamic_cast<CountingObject&>(*receiver);
    // The handler adds the first argument to the count and returns the new total, so sending 5 to
    // a fresh counter answers 5.
    counter.count += std::any_cast<int>(arguments.at(0));
    return counter.count;
  });
  // Registered as a class method only, so the case below can show that send does not reach it
  // through an instance.
  cls->addClassMethod("describe", [](const auto&, const auto&, const auto&) -> std::any { return 0; });
  auto object = cls->makeInstance();

  auto answer = ClassRegistry::send(object, "addBy:", {5});
  ASSERT_TRUE(answer);
  EXPECT_EQ(std::any_cast<int>(*answer), 5);
  EXPECT_TRUE(cls->instancesRespondToSelector("addBy:"));

  struct Case {
    const char* name;
    std::shared_ptr<RuntimeObject> receiver;
    const char* selector;
  };
  const Case cases[] = {
      {"no receiver", nullptr, "addBy:"},
      {"a receiver of no class", std::make_shared<Nameless>(), "addBy:"},
      {"a missing instance method", object, "subtract:"},
      {"a class method is no instance method", object, "describe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ClassRegistry::send(c.receiver, c.selector, {1}));
  }
  // Each failing send returned empty without running the handler, which the unchanged count of 5
  // confirms.
  EXPECT_EQ(dynamic_cast<CountingObject&>(*object).count, 5);
}

}  // namespace
}  // namespace platform
