// The user-notification center's weak delegate and its delivery rules, and
// the dynamic user-info value.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "platform/foundation/DynamicValue.h"
#include "platform/modulehost/AppCodeSignEntitlements.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/usernotifications/UserNotificationCenter.h"

namespace platform {
namespace {

using D = DynamicValue;

// A test delegate whose responds gives the same answer for every Callback, so false models a
// delegate that implements nothing. willPresent completes at once with a banner, while didReceive
// parks its completion in held for the test to call later.
class Answering final : public UserNotificationCenterDelegate {
public:
  explicit Answering(bool implements) : implements_(implements) {}
  bool responds(Callback) const override { return implements_; }
  void willPresent(UserNotificationCenter&, const UserNotification&, PresentationCompletion done) override {
    done(kPresentationBanner);
  }
  void didReceive(UserNotificationCenter&, const NotificationResponse&, ResponseCompletion done) override {
    // The response stays open until the test calls held.
    held = std::move(done);  // completes later
  }
  ResponseCompletion held;

private:
  const bool implements_;
};

TEST(UserNotificationCenter, holdsItsDelegateWeaklyAndCallsOnlyWhatItImplements) {
  testing::TestEnvironment env;
  auto& center = UserNotificationCenter::current();
  auto& deliveries = UserNotificationCenter::deliveries();
  UserNotification n;
  n.request.identifier = "n";
  NotificationResponse r;
  r.notification = n;

  // No delegate: nothing is presented and a response completes at once.
  center.present(n);
  // With no delegate, present records no delivery and the response completes immediately, giving
  // exactly one ResponseCompleted call.
  center.respond(r);
  ASSERT_EQ(deliveries.calls().size(), 1u);
  EXPECT_EQ(deliveries.calls()[0].kind, NotificationDelivery::Kind::ResponseCompleted);

  auto silent = std::make_shared<Answering>(false);
  center.setDelegate(silent);
  center.present(n);
  center.respond(r);
  // A delegate that implements nothing behaves like no delegate: the one earlier call plus one new
  // response completion makes 2, and present adds none.
  EXPECT_EQ(deliveries.calls().size(), 2u);

  // Cleared so that the counts below start from zero.
  deliveries.clear();
  auto delegate = std::make_shared<Answering>(true);
  center.setDelegate(delegate);
  center.present(n);
  center.respond(r);
  // Only the presentation is delivered, carrying the banner option from willPresent. The response
  // is still pending in held.
  ASSERT_EQ(deliveries.calls().size(), 1u);
  EXPECT_EQ(deliveries.calls()[0].options, kPresentationBanner);
  ASSERT_TRUE(delegate->held);
  delegate->held();
  // Calling the parked completion records the response completion, giving 2 calls.
  EXPECT_EQ(deliveries.calls().size(), 2u);

  // Dropping the test's only shared_ptr empties the center's delegate, so the center does not keep
  // it alive.
  delegate.reset();
  EXPECT_FALSE(center.delegate());
}

TEST(DynamicValue, keysAreUniqueByValueAndNumbersCompareNumerically) {
  D dict = D::dictionary({{D::integer(1), D::string("a")}, {D::number(1.0), D::string("b")}, {D::string("1"), D::null()}});
  ASSERT_EQ(dict.asDictionary()->size(), 2u);  // 1 and 1.0 are one key; "1" another
  // Integer 1 and number 1.0 are one key. The later pair's value "b" replaces the earlier one, and
  // the string "1" stays a separate key.
  EXPECT_EQ(*dict.find(D::integer(1)), D::string("b"));
  EXPECT_TRUE(dict.contains("1"));
  EXPECT_NE(D::boolean(true), D::integer(1));
  // JSON integers become integer, fractional numbers become number, and null and true keep their
  // kinds, inside a nested array.
  EXPECT_EQ(D::fromJson(Json{{"a", Json::array({1, 2.5, nullptr, true})}}),
            D::dictionary({{D::string("a"), D::array({D::integer(1), D::number(2.5), D::null(), D::boolean(true)})}}));
  // Order does not matter for dictionary equality.
  EXPECT_EQ(D::dictionary({{D::string("x"), D::integer(1)}, {D::string("y"), D::integer(2)}}),
            D::dictionary({{D::string("y"), D::integer(2)}, {D::string("x"), D::integer(1)}}));
  // Beyond the signed 64-bit range a JSON number stays a number.
  EXPECT_EQ(D::fromJson(Json(18446744073709551615ull)).kind(), D::Kind::Double);
}

TEST(DynamicValue, dictionariesKeepInsertionOrderAndFindEveryKindOfKey) {
  // These are 15 keys of every kind, all pairwise unequal: the string "a" and the object "a" are
  // distinct keys, and so are empty data, an empty array and an empty dictionary.
  const D keys[] = {D::null(),          D::boolean(false), D::boolean(true),   D::integer(-3),
                    D::number(0.5),     D::string(""),     D::string("a"),     D::object("a"),
                    D::date(Date{2.5}), D::data({0x01}),   D::data({}),        D::array({D::integer(1)}),
                    D::array({}),       D::dictionary(),   D::dictionary({{D::string("k"), D::integer(1)}})};
  D dict = D::dictionary();
  // Each value is its key's index, so a key's position and its lookup result can be checked
  // against each other.
  for (std::size_t i = 0; i < std::size(keys); ++i) dict.set(keys[i], D::integer(static_cast<std::int64_t>(i)));
  ASSERT_EQ(dict.asDictionary()->size(), std::size(keys));
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i].description());
    // Entry i holds the i-th key inserted: the dictionary keeps insertion order.
    EXPECT_EQ((*dict.asDictionary())[i].first, keys[i]);
    ASSERT_NE(dict.find(keys[i]), nullptr);
    EXPECT_EQ(*dict.find(keys[i]), D::integer(static_cast<std::int64_t>(i)));
  }
  // Equal keys replace in place: -3.0 is -3, a copy of a dictionary key is that key.
  dict.set(D::number(-3.0), D::string("replaced"));
  // The key {"k": 1.0} equals the stored {"k": 1} because 1.0 equals 1, so it replaces the last
  // entry (index 14) instead of adding a 16th.
  dict.set(D::dictionary({{D::string("k"), D::number(1.0)}}), D::string("also"));
  // Index 3 held integer(-3). Setting number(-3.0) replaces its value at the same position.
  EXPECT_EQ((*dict.asDictionary())[3].second, D::string("replaced"));
  EXPECT_EQ(dict.asDictionary()->back().second, D::string("also"));
  EXPECT_EQ(dict.asDictionary()->size(), std::size(keys));

  // 0.0 and -0.0 are one key; NaN equals nothing, so each NaN is a key of its own.
  D numbers = D::dictionary({{D::number(0.0), D::string("zero")}, {D::number(-0.0), D::string("minus zero")}});
  numbers.set(D::number(std::nan("")), D::integer(1));
  numbers.set(D::number(std::nan("")), D::integer(2));
  EXPECT_EQ(numbers.asDictionary()->size(), 3u);
  // An integer 0 lookup finds the merged zero key, whose value is the later "minus zero".
  EXPECT_EQ(*numbers.find(D::integer(0)), D::string("minus zero"));
  // Two NaN keys are stored (size 3), yet no lookup with a NaN can ever find one.
  EXPECT_EQ(numbers.find(D::number(std::nan(""))), nullptr);

  // Erasing keeps the others in order and findable, also in a copy.
  dict.erase(D::string("a"));
  // The erased entries are the string "a" at index 6 and the integer -3 at index 3, leaving 13.
  dict.erase(D::integer(-3));
  const D copy = dict;
  EXPECT_EQ(copy.asDictionary()->size(), std::size(keys) - 2);
  EXPECT_EQ(copy.find(D::string("a")), nullptr);
  // Values are not renumbered by erasing: object("a") still maps to 7.
  EXPECT_EQ(*copy.find(D::object("a")), D::integer(7));
  EXPECT_EQ(*copy.find(D::number(0.5)), D::integer(4));
  // number(0.5) was at index 4 and moves up to 3 because index 3 was erased; order is otherwise
  // kept.
  EXPECT_EQ((*copy.asDictionary())[3].first, D::number(0.5));
}

TEST(DynamicValue, descriptions) {
  struct Case {
    D value;
    const char* expected;
  };
  // Booleans print as 1, dates as UTC with a +0000 offset, data as hex inside angle brackets,
  // arrays as parenthesised and comma-separated, and dictionaries as "key = value; " pairs in
  // braces.
  const Case cases[] = {
      {D::integer(-5), "-5"},
      {D::number(2.5), "2.5"},
      {D::boolean(true), "1"},
      {D::null(), "<null>"},
      {D::date(Date{0}), "1970-01-01 00:00:00 +0000"},
      {D::date(Date{1e300}), "9892-03-08 12:26:40 +0000"},  // clamped, not undefined
      {D::data({0x00, 0xab}), "<00ab>"},
      {D::array({D::integer(1), D::string("b")}), "(1, b)"},
      {D::dictionary({{D::integer(1), D::string("x")}}), "{1 = x; }"},
      {D::object("<Thing>"), "<Thing>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.value.description(), c.expected);
  }
}

// fromJSON yields appGroups only for a JSON object whose appGroups is an array of strings. Absent
// keys, wrong types, mixed elements, non-objects, trailing text and empty input all give no value,
// while an empty array gives an empty list, which is distinct from none.
TEST(AppCodeSignEntitlements, readsAppGroupsAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<std::vector<std::string>> groups;
  };
  const Case cases[] = {
      {"{}", std::nullopt},
      {R"({"appGroups": ["group.a", "group.b"]})", std::vector<std::string>{"group.a", "group.b"}},
      {R"({"appGroups": []})", std::vector<std::string>{}},
      {R"({"appGroups": "group.a"})", std::nullopt},
      {R"({"appGroups": ["group.a", 1]})", std::nullopt},
      {"not json", std::nullopt},
      {"[]", std::nullopt},
      {R"({} trailing)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AppCodeSignEntitlements::fromJSON(c.text).appGroups, c.groups);
  }
  // Input of 100000 nested unterminated arrays must return no groups rather than fail on its
  // depth.
  EXPECT_FALSE(AppCodeSignEntitlements::fromJSON(std::string(100000, '[')).appGroups);
  // The explicit length of 20 keeps the embedded NUL inside the group name, and the closing bytes
  // after it. A name holding a NUL is refused.
  EXPECT_FALSE(AppCodeSignEntitlements::fromJSON(std::string("{\"appGroups\":[\"a\0\"]}", 20)).appGroups);
}

}  // namespace
}  // namespace platform
