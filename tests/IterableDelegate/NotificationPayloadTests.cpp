// The payloads the proxy builds and the store that keeps the last one.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/TestEnvironment.h"
#include "services/IterableDelegate/NotificationPayloads.h"
#include "services/IterableDelegate/NotificationResponsePayloadStore.h"

namespace tessaly {
namespace {

using platform::DynamicValue;
using platform::Json;
using D = DynamicValue;

// Shorthand for a dictionary DynamicValue built from its entries.
D dict(D::Dictionary entries) { return D::dictionary(std::move(entries)); }

// actionIdentifier is always "open" and the id defaults to "n-1", so only userInfo and trigger
// change between cases.
platform::NotificationResponse responseWith(D userInfo, std::optional<platform::NotificationTrigger> trigger,
                                            std::string id = "n-1") {
  platform::NotificationResponse response;
  response.notification.request.identifier = std::move(id);
  response.notification.request.content.userInfo = std::move(userInfo);
  response.notification.request.trigger = trigger;
  response.actionIdentifier = "open";
  return response;
}

TEST(SanitizeForJSON, convertsEveryDepthToStringKeyedJSON) {
  // Every date case expects this one value formatted as text with a +0000 offset, both as a value
  // and as a key.
  const auto date = D::date(platform::Date{1767225600.0});
  struct Case {
    const char* name;
    D value;
    Json expected;
  };
  // Keys become strings at each depth: integers and doubles through their text, a null key as
  // "<null>". A null value stays null, while data and objects become their descriptions.
  const Case cases[] = {
      {"number key", dict({{D::integer(7), D::string("seven")}}), {{"7", "seven"}}},
      {"double key", dict({{D::number(2.5), D::integer(1)}}), {{"2.5", 1}}},
      {"date value", dict({{D::string("at"), date}}), {{"at", "2026-01-01 00:00:00 +0000"}}},
      {"date key", dict({{date, D::boolean(true)}}), {{"2026-01-01 00:00:00 +0000", true}}},
      {"null stays null", dict({{D::string("n"), D::null()}}), {{"n", nullptr}}},
      {"null key", dict({{D::null(), D::integer(1)}}), {{"<null>", 1}}},
      {"data and objects become descriptions",
       D::array({D::data({0x0a, 0xff}), D::object("<Thing 0x1>")}),
       Json::array({"<0aff>", "<Thing 0x1>"})},
      {"scalars stay", D::array({D::boolean(false), D::integer(-3), D::number(0.5), D::string("s")}),
       Json::array({false, -3, 0.5, "s"})},
      {"colliding keys: the later one wins",
       dict({{D::integer(5), D::string("number")}, {D::string("5"), D::string("string")}}),
       {{"5", "string"}}},
      {"nested at every depth",
       dict({{D::string("a"), D::array({dict({{D::integer(1), D::array({date, D::null()})}})})}}),
       {{"a", Json::array({{{"1", Json::array({"2026-01-01 00:00:00 +0000", nullptr})}}})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitizeForJSON(c.value), c.expected);
  }
}

// No trigger counts as local. Push triggers give push. A calendar or time-interval trigger gives
// repeating-local when its flag is true and local when it is false.
TEST(ResponsePayload, triggerTypeFollowsTheTrigger) {
  using T = platform::NotificationTrigger;
  struct Case {
    std::optional<T> trigger;
    const char* expected;
  };
  const Case cases[] = {
      {std::nullopt, "local"},
      {T::push(), "push"},
      {T::calendar(true), "repeating-local"},
      {T::timeInterval(true), "repeating-local"},
      {T::calendar(false), "local"},
      {T::timeInterval(false), "local"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto payload = makeResponsePayload(responseWith(dict({}), c.trigger));
    EXPECT_EQ(payload["triggerType"], c.expected);
  }
  // A full payload has just these four keys, and contentData is userInfo sanitised.
  EXPECT_EQ(makeResponsePayload(responseWith(dict({{D::string("k"), D::integer(1)}}), T::push())),
            (Json{{"actionIdentifier", "open"},
                  {"notificationId", "n-1"},
                  {"contentData", {{"k", 1}}},
                  {"triggerType", "push"}}));
}

class PayloadStoreTest : public ::testing::Test {
protected:
  // Reads through the shared store, whose data lives in the test environment's defaults.
  std::optional<Json> stored() { return store().storedPayload(); }
  NotificationResponsePayloadStore& store() { return NotificationResponsePayloadStore::shared(); }

  platform::testing::TestEnvironment env_;
};

// Only the top-level key is dropped; the same key inside a nested dictionary survives.
TEST_F(PayloadStoreTest, preparedSubtitlesAreDroppedOnlyAtTheTopOfContentData) {
  const D nested = dict({{D::string(kPreparedSubtitlesKey), D::string("deep")}});
  // buildResponsePayload's return value is ignored; the test checks only what it stored.
  buildResponsePayload(responseWith(
      dict({{D::string(kPreparedSubtitlesKey), D::string("top")}, {D::string("inner"), nested}}), std::nullopt));
  auto payload = stored();
  ASSERT_TRUE(payload);
  EXPECT_EQ((*payload)["contentData"], (Json{{"inner", {{kPreparedSubtitlesKey, "deep"}}}}));
}

TEST_F(PayloadStoreTest, eachStoredPayloadGetsItsOwnUpperCaseReceipt) {
  // Upper-case hexadecimal in the 8-4-4-4-12 UUID layout, with lower-case letters rejected.
  const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  buildResponsePayload(responseWith(dict({}), std::nullopt));
  const auto first = (*stored())["receiptId"].get<std::string>();
  buildResponsePayload(responseWith(dict({}), std::nullopt));
  const auto second = (*stored())["receiptId"].get<std::string>();
  EXPECT_TRUE(std::regex_match(first, uuid)) << first;
  EXPECT_TRUE(std::regex_match(second, uuid)) << second;
  // Two payloads with the same content still get different receipts.
  EXPECT_NE(first, second);
}

TEST_F(PayloadStoreTest, acknowledgingTheCurrentPayloadRemovesItOnce) {
  buildResponsePayload(responseWith(dict({{D::string("n"), D::integer(1)}}), std::nullopt, "older"));
  const Json older = *stored();
  buildResponsePayload(responseWith(dict({{D::string("n"), D::integer(1)}}), std::nullopt, "current"));
  const Json current = *stored();

  // A payload that was replaced no longer matches, and the current one stays stored.
  EXPECT_FALSE(store().acknowledgePayload(older));
  EXPECT_EQ(stored(), current);
  Json withFloat = current;
  // The stored 1 and the given 1.0 are equal because numbers compare by value, so this
  // acknowledgement succeeds.
  withFloat["contentData"]["n"] = 1.0;  // numbers compare by value
  EXPECT_TRUE(store().acknowledgePayload(withFloat));
  EXPECT_FALSE(stored());
  // Once removed, the same payload cannot be acknowledged again.
  EXPECT_FALSE(store().acknowledgePayload(current));
}

// Booleans are numbers on the platform: a stored true is acknowledged by 1,
// a stored false by 0, and by nothing else.
TEST_F(PayloadStoreTest, acknowledgingComparesBooleansAsTheNumbersTheyAre) {
  struct Case {
    const char* name;
    Json given;
    bool acknowledged;
  };
  const Case cases[] = {
      {"true by 1", 1, true},    {"true by 1.0", 1.0, true}, {"true by true", true, true},
      {"true by 2", 2, false},   {"true by 0", 0, false},    {"true by a text", "true", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored flags are [true, false], and each case replaces them before acknowledging.
    buildResponsePayload(responseWith(dict({{D::string("flags"), D::array({D::boolean(true), D::boolean(false)})}}),
                                      std::nullopt));
    Json given = *stored();
    // The second element is always 0, which matches the stored false, so only the first element
    // decides the outcome.
    given["contentData"]["flags"] = Json::array({c.given, 0});
    EXPECT_EQ(store().acknowledgePayload(given), c.acknowledged);
    // The payload stays stored exactly when the acknowledgement fails.
    EXPECT_EQ(stored().has_value(), !c.acknowledged);
  }
}

TEST_F(PayloadStoreTest, aPayloadTheWriterRefusesKeepsTheOneBefore) {
  buildResponsePayload(responseWith(dict({}), std::nullopt, "kept"));
  const Json kept = *stored();
  struct Case {
    const char* name;
    D userInfo;
  };
  // NaN, infinity, invalid UTF-8 and oversized text are each refused by the writer.
  const Case cases[] = {
      {"not a number", dict({{D::string("x"), D::number(std::nan(""))}})},
      {"infinite", dict({{D::string("x"), D::array({D::number(INFINITY)})}})},
      {"not UTF-8", dict({{D::string("x"), D::string("\xff\xfe")}})},
      // Larger than a stored payload may be; at 9 MB the defaults would no
      // longer read back at the next launch, with every other preference.
      {"over the bound", dict({{D::string("x"), D::string(std::string(kMaxStoredPayloadBytes, 'x'))}})},
      {"9 MB", dict({{D::string("x"), D::string(std::string(9'000'000, 'x'))}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The refused payload has its own id, so a stored "refused" would show that the old payload
    // had been overwritten.
    buildResponsePayload(responseWith(c.userInfo, std::nullopt, "refused"));
    EXPECT_EQ(stored(), kept);
    // The defaults file on disk must also stay under the bound, not just the value read back.
    const auto file = platform::FileManager::readFile(platform::Sandbox::userDefaultsFile());
    ASSERT_TRUE(file);
    EXPECT_LT(file->size(), kMaxStoredPayloadBytes);
  }
  // 200 bytes below the bound leaves room for the other fields and the JSON wrapping, so this
  // payload is stored.
  buildResponsePayload(responseWith(dict({{D::string("x"), D::string(std::string(kMaxStoredPayloadBytes - 200, 'x'))}}),
                                    std::nullopt, "within"));
  EXPECT_EQ((*stored())["notificationId"], "within");
}

TEST_F(PayloadStoreTest, storedTextThatIsNotAnObjectReadsAsNoPayload) {
  // Each fails in its own way: not JSON, JSON that is not an object, text after an object, empty
  // or cut-off text, a number rather than a text, very deep nesting, and a number too large to
  // read.
  const Json texts[] = {"not json",
                        "[1,2]",
                        "\"text\"",
                        "{\"a\":1} trailing",
                        "",
                        "{\"a\":",
                        42,
                        std::string(100000, '[') + std::string(100000, ']'),
                        "{\"a\":1e400}"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text.dump());
    // A nullopt result from set means the raw value was written; the store must then read it back.
    ASSERT_EQ(platform::UserDefaults::standard().set(kNotificationResponsePayloadKey, text), std::nullopt);
    EXPECT_FALSE(stored());
    // With nothing readable stored, even an empty object or a plain object is not acknowledged.
    EXPECT_FALSE(store().acknowledgePayload(Json::object()));
    EXPECT_FALSE(store().acknowledgePayload(Json{{"a", 1}}));
  }
}

TEST(RemoteNotificationPayload, itblRulesAndAppState) {
  struct Case {
    const char* name;
    D userInfo;
    Json expected;
  };
  // A string itbl still marks the push as Iterable, and then messageId comes from the top level of
  // the user info.
  const Case cases[] = {
      {"itbl a string: still iterable, messageId from the user info",
       dict({{D::string("itbl"), D::string("x")}, {D::string("messageId"), D::string("top")}}),
       {{"appState", "active"}, {"isIterable", true}, {"data", {{"data", {{"messageId", "top"}}}}}}},
      {"itbl an object",
       dict({{D::string("itbl"),
              dict({{D::string("isGhostPush"), D::boolean(true)}, {D::string("messageId"), D::string("inner")}})},
             {D::string("messageId"), D::string("top")},
             {D::string("notificationType"), D::string("promo")}}),
       {{"appState", "active"},
        {"isIterable", true},
        {"data", {{"data", {{"notificationType", "promo"}, {"isGhostPush", true}, {"messageId", "inner"}}}}}}},
      {"messageId of the wrong type falls back; wrong types are left out",
       dict({{D::string("itbl"), dict({{D::string("isGhostPush"), D::integer(2)}, {D::string("messageId"), D::integer(9)}})},
             {D::string("messageId"), D::string("top")},
             {D::string("notificationType"), D::integer(3)}}),
       {{"appState", "active"}, {"isIterable", true}, {"data", {{"data", {{"messageId", "top"}}}}}}},
      {"a Boolean is a number on the platform: a JSON push's 1 and 0 are true and false",
       dict({{D::string("itbl"), dict({{D::string("isGhostPush"), D::integer(1)}})}}),
       {{"appState", "active"}, {"isIterable", true}, {"data", {{"data", {{"isGhostPush", true}}}}}}},
      {"0 is false",
       dict({{D::string("itbl"), dict({{D::string("isGhostPush"), D::integer(0)}})}}),
       {{"appState", "active"}, {"isIterable", true}, {"data", {{"data", {{"isGhostPush", false}}}}}}},
      {"a text does not convert",
       dict({{D::string("itbl"), dict({{D::string("isGhostPush"), D::string("true")}})}}),
       {{"appState", "active"}, {"isIterable", true}, {"data", {{"data", Json::object()}}}}},
      {"no itbl", dict({{D::string("messageId"), D::integer(1)}}),
       {{"appState", "active"}, {"isIterable", false}, {"data", {{"data", Json::object()}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(buildRemoteNotificationPayload(c.userInfo, "active"), c.expected);
  }
  // The state names match what the events carry as appState.
  EXPECT_EQ(platform::applicationStateName(platform::ApplicationState::Active), "active");
  EXPECT_EQ(platform::applicationStateName(platform::ApplicationState::Inactive), "inactive");
  EXPECT_EQ(platform::applicationStateName(platform::ApplicationState::Background), "background");
}

}  // namespace
}  // namespace tessaly
