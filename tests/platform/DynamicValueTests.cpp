// Dictionaries of the platform's user-info values, keyed by values of every
// kind.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/DynamicValue.h"
#include "platform/testing/Instrumentation.h"

namespace platform {
namespace {

// std::clock counts processor time used by the process, not wall time, so time the test spends
// descheduled does not count against the budget.
double processorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Keys built here share one size and shape and differ only in the "id" integer, so any order that
// ranks keys by size alone ties every one of them.
DynamicValue smallDictionary(std::int64_t i) {
  return DynamicValue::dictionary({{DynamicValue::string("id"), DynamicValue::integer(i)},
                                   {DynamicValue::string("kind"), DynamicValue::string("book")}});
}

// Keys of one size and shape that differ only inside: each is found, with
// its own value, as fast as string keys are (a rank by size alone made
// every lookup compare against every key before it).
TEST(DynamicValueTest, keysOfEveryKindAreFoundWithoutComparingAgainstEveryKey) {
  if (platform::testing::kThreadSanitizer) GTEST_SKIP() << "tens of thousands of keys take minutes under ThreadSanitizer";
  // With 10000 keys, a lookup that compared against every earlier key would make about 50 million
  // comparisons in all (10000 × 9999 / 2), far beyond the budget below.
  constexpr std::int64_t kKeys = 10000;
  struct Case {
    const char* name;
    std::function<DynamicValue(std::int64_t)> key;
  };
  const Case cases[] = {
      {"strings", [](std::int64_t i) { return DynamicValue::string("key-" + std::to_string(i)); }},
      {"integers", [](std::int64_t i) { return DynamicValue::integer(i); }},
      {"dictionaries", smallDictionary},
      {"arrays",
       [](std::int64_t i) { return DynamicValue::array({DynamicValue::integer(i), DynamicValue::string("x")}); }},
      {"arrays of dictionaries", [](std::int64_t i) { return DynamicValue::array({smallDictionary(i)}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lookups are built apart from the keys because the keys are moved into the dictionary, and
    // because find must match an equal value, not the same object.
    std::vector<DynamicValue> keys, lookups;
    for (std::int64_t i = 0; i < kKeys; ++i) {
      keys.push_back(c.key(i));
      lookups.push_back(c.key(i));
    }
    // The clock starts after the keys are built, so only the inserts and the lookups are timed.
    const double before = processorSeconds();
    DynamicValue dictionary = DynamicValue::dictionary();
    for (std::int64_t i = 0; i < kKeys; ++i) dictionary.set(std::move(keys[i]), DynamicValue::integer(i));
    std::int64_t found = 0;
    for (std::int64_t i = 0; i < kKeys; ++i) {
      const DynamicValue* value = dictionary.find(lookups[i]);
      // A lookup counts only if it finds an entry holding its own index, so landing on a
      // neighbouring key's entry is a failure.
      found += value != nullptr && value->asInteger() == i;
    }
    const double seconds = processorSeconds() - before;
    EXPECT_EQ(found, kKeys);
    // The size check shows that no two distinct keys were merged into one entry.
    EXPECT_EQ(dictionary.asDictionary()->size(), static_cast<std::size_t>(kKeys));
    // The limit is whatever testing::processorBudget returns for half a second.
    EXPECT_LT(seconds, testing::processorBudget(0.5));
  }
}

TEST(DynamicValueTest, equalKeysOfEveryKindFindOneEntry) {
  // entries keeps the given order, so the two dictionary cases below differ only in the order of
  // their pairs.
  const auto entries = [](std::initializer_list<std::pair<const char*, DynamicValue>> list) {
    DynamicValue::Dictionary out;
    for (const auto& [key, value] : list) out.emplace_back(DynamicValue::string(key), value);
    return out;
  };
  struct Case {
    const char* name;
    DynamicValue stored;
    DynamicValue lookedUp;
  };
  const Case cases[] = {
      {"a dictionary in another order",
       DynamicValue::dictionary(entries({{"a", DynamicValue::integer(1)}, {"b", DynamicValue::string("x")}})),
       DynamicValue::dictionary(entries({{"b", DynamicValue::string("x")}, {"a", DynamicValue::number(1.0)}}))},
      {"an integer as a double", DynamicValue::integer(3), DynamicValue::number(3.0)},
      {"minus zero", DynamicValue::number(0.0), DynamicValue::number(-0.0)},
      {"nested arrays", DynamicValue::array({DynamicValue::array({DynamicValue::integer(2)}), DynamicValue::null()}),
       DynamicValue::array({DynamicValue::array({DynamicValue::number(2.0)}), DynamicValue::null()})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This must hold first, so any failure below belongs to the dictionary's lookup and not to
    // equality.
    ASSERT_TRUE(c.stored == c.lookedUp);
    DynamicValue dictionary = DynamicValue::dictionary();
    // The extra "other" entry means the expected size is 2, not 1, after the two equal keys are
    // set.
    dictionary.set(DynamicValue::string("other"), DynamicValue::integer(0));
    dictionary.set(c.stored, DynamicValue::integer(1));
    // Setting an equal key replaces the value: the count stays 2, and finding by the stored key
    // returns 2.
    dictionary.set(c.lookedUp, DynamicValue::integer(2));
    EXPECT_EQ(dictionary.asDictionary()->size(), 2u);
    ASSERT_NE(dictionary.find(c.stored), nullptr);
    EXPECT_EQ(dictionary.find(c.stored)->asInteger(), 2);
  }
  // A key that holds a NaN equals nothing, itself included.
  const DynamicValue withNaN = DynamicValue::array({DynamicValue::number(std::nan(""))});
  DynamicValue dictionary = DynamicValue::dictionary();
  dictionary.set(withNaN, DynamicValue::integer(1));
  // Because the NaN key is never equal to itself, the second set adds a new entry instead of
  // replacing the first, and find matches neither.
  dictionary.set(withNaN, DynamicValue::integer(2));
  EXPECT_EQ(dictionary.asDictionary()->size(), 2u);
  EXPECT_EQ(dictionary.find(withNaN), nullptr);
}

}  // namespace
}  // namespace platform
