/*
 * Tests decoding activity-state JSON text into an ActivityStateSummary, classifying its kind and
 * group, validating it against a clock, coding widget attributes, and choosing the app-group
 * identifier from the bundle. The decoding cases run each text through decodeActivityState and
 * compare every optional field. Failures are counted in the system log through decodeFailureLines,
 * so a decode must log exactly one fixed line for each failure and none for a success. The
 * validation cases pair a decoded state with a fixed now in validateState and check the validity,
 * the message and the stale date. AppGroupTest writes an Info.json into the sandbox's main bundle
 * before it calls appGroupIdentifier.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <fstream>

#include "ActivityController/ActivityKind.h"
#include "ActivityController/ActivityStateSummary.h"
#include "ActivityController/AppGroup.h"
#include "ActivityController/ContentValidation.h"
#include "LiveActivityContract/WidgetAttributes.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/log/LogSink.h"
#include "platform/testing/TestEnvironment.h"

namespace tessaly {
namespace {

using platform::Date;
using platform::Json;

// The exact line that decodeActivityState writes to the system log on failure; the tests count
// lines equal to it, so any change to the wording must be matched here.
constexpr const char* kDecodeFailure = "Error: Failed to decode ActivityState from JSON string.";

// Counts the log lines equal to kDecodeFailure over the whole system log so far; the total is
// cumulative, so callers compare it against a running expectation rather than a fresh zero.
int decodeFailureLines() {
  int count = 0;
  for (const auto& line : platform::LogSink::system().lines()) count += line == kDecodeFailure ? 1 : 0;
  return count;
}

// A field of the wrong JSON kind is absent without failing the whole decode. Numbers reach int64
// fields by truncating toward zero from the literal's digits: 1.9 gives 1, -1.9 gives -1, 15e-1
// gives 1, and 4503599627370497.5 gives 4503599627370497 even though a double cannot hold that
// fraction above 2^52. Any value still outside [INT64_MIN, INT64_MAX] after truncation is absent.
TEST(ActivityStateDecodingTest, fieldsAreReadOneByOneAndWrongKindsAreAbsent) {
  // Expected values for each field; hasSeries says whether the series object exists at all, and
  // both {} and std::nullopt mean absent.
  struct Case {
    const char* text;
    std::optional<std::string> type;
    bool hasSeries;
    std::optional<std::string> seriesId;
    std::optional<std::string> title;
    std::optional<std::int64_t> nextReleaseTs;
    std::optional<bool> forceUnlocked;
    std::optional<std::int64_t> createdAt;
  };
  const Case cases[] = {
      {R"({"type":"reward"})", "reward", false, {}, {}, {}, {}, {}},
      {R"({"type":"countdown","series":{"seriesId":"s1","title":"T","nextReleaseTs":"1767225600000"}})", "countdown",
       true, "s1", "T", std::nullopt, {}, {}},
      {R"({"series":{"nextReleaseTs":1.9}})", {}, true, {}, {}, 1, {}, {}},
      {R"({"series":{"nextReleaseTs":-1.9}})", {}, true, {}, {}, -1, {}, {}},
      {R"({"series":{"nextReleaseTs":1e30}})", {}, true, {}, {}, std::nullopt, {}, {}},
      {R"({"series":{"nextReleaseTs":1e3}})", {}, true, {}, {}, 1000, {}, {}},
      // Beyond a double: absent like any number out of range, the rest read.
      {R"({"type":"reward","createdAt":1e400,"series":{"seriesId":"s1","nextReleaseTs":-1E+400}})", "reward", true,
       "s1", {}, std::nullopt, {}, std::nullopt},
      {R"({"series":{"title":"1e400","nextReleaseTs":12},"createdAt":1000000000000000000000e380})", {}, true, {},
       "1e400", 12, {}, std::nullopt},
      {R"({"createdAt":9223372036854775807})", {}, false, {}, {}, {}, {}, INT64_MAX},
      {R"({"createdAt":9223372036854775808})", {}, false, {}, {}, {}, {}, std::nullopt},
      {R"({"createdAt":-9223372036854775808})", {}, false, {}, {}, {}, {}, INT64_MIN},
      // Below the range, though it rounds to -2^63 as a double.
      {R"({"createdAt":-9223372036854775809})", {}, false, {}, {}, {}, {}, std::nullopt},
      // Read from the digits, never through a double.
      {R"({"series":{"nextReleaseTs":9223372036854775807.0}})", {}, true, {}, {}, INT64_MAX, {}, {}},
      {R"({"series":{"nextReleaseTs":9223372036854775807.9}})", {}, true, {}, {}, INT64_MAX, {}, {}},
      {R"({"series":{"nextReleaseTs":9223372036854775808.0}})", {}, true, {}, {}, std::nullopt, {}, {}},
      {R"({"series":{"nextReleaseTs":4503599627370497.5}})", {}, true, {}, {}, 4503599627370497, {}, {}},
      {R"({"createdAt":0.99999999999999999999})", {}, false, {}, {}, {}, {}, 0},
      {R"({"createdAt":-0.99999999999999999999})", {}, false, {}, {}, {}, {}, 0},
      {R"({"createdAt":-9223372036854775808.5})", {}, false, {}, {}, {}, {}, INT64_MIN},
      {R"({"createdAt":-9223372036854775809.0})", {}, false, {}, {}, {}, {}, std::nullopt},
      {R"({"createdAt":15e-1})", {}, false, {}, {}, {}, {}, 1},
      {R"({"createdAt":true,"type":7,"forceUnlocked":1})", {}, false, {}, {}, {}, std::nullopt, std::nullopt},
      {R"({"forceUnlocked":true,"createdAt":null})", {}, false, {}, {}, {}, true, std::nullopt},
      {R"({"series":"s1","type":null})", {}, false, {}, {}, {}, {}, {}},
      {R"({"series":{"seriesId":5,"title":["x"],"extra":{}},"other":1})", {}, true, std::nullopt, std::nullopt, {}, {},
       {}},
  };
  // Every text here must decode. The series fields are compared only when a series is expected,
  // and the ASSERT stops the case before a missing series could be dereferenced.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto state = decodeActivityState(c.text);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->type, c.type);
    ASSERT_EQ(state->series.has_value(), c.hasSeries);
    if (c.hasSeries) {
      EXPECT_EQ(state->series->seriesId, c.seriesId);
      EXPECT_EQ(state->series->title, c.title);
      EXPECT_EQ(state->series->nextReleaseTs, c.nextReleaseTs);
    }
    EXPECT_EQ(state->forceUnlocked, c.forceUnlocked);
    EXPECT_EQ(state->createdAt, c.createdAt);
  }
  // None of these texts counts as a failure, so the log gains no failure line.
  EXPECT_EQ(decodeFailureLines(), 0);
}

// Texts that are no JSON object decode to nothing and add exactly one log line each: an array, a
// string, an empty text, a truncated object, null, an object followed by a NUL and garbage, and
// 100000 nested arrays.
TEST(ActivityStateDecodingTest, textsThatAreNoObjectFailAndLogOnceEach) {
  const std::string texts[] = {"[1,2]",
                               R"("reward")",
                               "",
                               "{\"type\":",
                               "null",
                               std::string("{\"type\":\"reward\"}\0 not json ]]]", 31),
                               std::string(100000, '[') + std::string(100000, ']')};
  // Rises by one for each text because decodeFailureLines counts every failure logged so far.
  int expected = 0;
  for (const std::string& text : texts) {
    // Trims the trace so the 200000-byte nesting text does not flood the output.
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_FALSE(decodeActivityState(text).has_value());
    EXPECT_EQ(decodeFailureLines(), ++expected);
  }
}

// Only exact, lowercase type strings select a kind. A differently cased, longer or missing type
// falls back to countdown in the show group, and text that does not decode at all is also grouped
// as show.
TEST(ActivityKindTest, onlyExactTypesAreRecognisedAndUndecodableTextIsShow) {
  struct Case {
    const char* text;
    ActivityKind kind;
    ActivityGroup group;
  };
  const Case cases[] = {
      {R"({"type":"reward"})", ActivityKind::reward, ActivityGroup::reward},
      {R"({"type":"continue_watching"})", ActivityKind::continueWatching, ActivityGroup::show},
      {R"({"type":"Reward"})", ActivityKind::countdown, ActivityGroup::show},
      {R"({"type":"rewards"})", ActivityKind::countdown, ActivityGroup::show},
      {R"({})", ActivityKind::countdown, ActivityGroup::show},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Dereferences the decode without checking, because every text in these cases decodes.
    EXPECT_EQ(activityKind(*decodeActivityState(c.text)), c.kind);
    EXPECT_EQ(activityGroupOfContent(c.text), c.group);
  }
  EXPECT_EQ(activityGroupOfContent("not json"), ActivityGroup::show);
}

// A reward passes without a series even when one is required. Otherwise the title must be
// non-empty (a single space passes), seriesId must be present, and nextReleaseTs must be a number;
// a missing one is reported with the series id and 0. An unlock time before now is refused and
// names that time, while one at or after now is valid and becomes the stale date. forceUnlocked
// does not excuse a missing series, and a top-level nextReleaseTs is not read.
TEST(ContentValidationTest, refusalsAndStaleDates) {
  const std::int64_t nowMs = 1'767'225'600'000;
  const Date now = Date::fromMilliseconds(nowMs);
  const std::string future = std::to_string(nowMs + 60'000);
  struct Case {
    std::string text;
    RequireSeries requireSeries;
    bool valid;
    std::string message;
    std::optional<std::int64_t> staleMs;
  };
  const Case cases[] = {
      {R"({"type":"reward"})", RequireSeries::yes, true, "", std::nullopt},
      {R"({"type":"continue_watching","series":{"seriesId":"s1","title":"T"}})", RequireSeries::no, true, "", {}},
      {R"({"type":"continue_watching","series":{"seriesId":"s1","title":""}})", RequireSeries::no, false,
       "Parameter title can't be empty", {}},
      {R"({"type":"continue_watching","series":{"title":"T"}})", RequireSeries::no, false,
       "Parameter seriesId can't be empty", {}},
      {R"({"series":{"seriesId":"s1","title":"T","nextReleaseTs":"123"}})", RequireSeries::yes, false,
       "Parameter nextReleaseTs can't be empty (s1, 0)", {}},
      {R"({"series":{"seriesId":"s1","title":" ","nextReleaseTs":)" + future + "}}", RequireSeries::yes, true, "",
       nowMs + 60'000},
      {R"({"series":{"seriesId":"s1","title":"T","nextReleaseTs":)" + std::to_string(nowMs) + "}}",
       RequireSeries::yes, true, "", nowMs},
      {R"({"series":{"seriesId":"s1","title":"T","nextReleaseTs":)" + std::to_string(nowMs - 1) + "}}",
       RequireSeries::yes, false, "The unlock time for series s1 has expired: " + std::to_string(nowMs - 1), {}},
      {R"({"forceUnlocked":true})", RequireSeries::yes, false, "Parameter seriesId can't be empty", {}},
      {R"({"forceUnlocked":true})", RequireSeries::no, true, "", std::nullopt},
      {R"({"series":{"seriesId":"s1"},"nextReleaseTs":5})", RequireSeries::no, false,
       "Parameter nextReleaseTs can't be empty (s1, 0)", {}},
      {R"({"forceUnlocked":1,"series":{"seriesId":"s1","title":"T","nextReleaseTs":1000}})", RequireSeries::yes,
       false, "The unlock time for series s1 has expired: 1000", {}},
      {R"({"series":{"seriesId":"","title":"T","nextReleaseTs":)" + future + "}}", RequireSeries::no, true, "",
       nowMs + 60'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto state = decodeActivityState(c.text);
    ASSERT_TRUE(state.has_value());
    // The stale date is present only on the valid cases that carry a release time, as the branch
    // below checks.
    const ContentValidation result = validateState(*state, now, c.requireSeries);
    EXPECT_EQ(result.isValid, c.valid);
    EXPECT_EQ(result.message, c.message);
    if (c.staleMs) {
      ASSERT_TRUE(result.staleDate.has_value());
      EXPECT_EQ(*result.staleDate, Date::fromMilliseconds(*c.staleMs));
    } else {
      EXPECT_FALSE(result.staleDate.has_value());
    }
  }
}

// The now in seconds is turned into milliseconds clamped to the int64 range. 1e300 s becomes
// INT64_MAX ms, so an unlock at INT64_MAX is not before it and stays valid, while INT64_MAX-1 has
// expired; HUGE_VAL also lies past every unlock; -1e300 s becomes INT64_MIN ms, so INT64_MIN+1
// still lies ahead.
TEST(ContentValidationTest, nowsBeyondTheRangeSaturateInsteadOfOverflowing) {
  struct Case {
    const char* name;
    double nowSeconds;
    std::int64_t unlockMs;
    bool valid;
  };
  const Case cases[] = {
      {"now at the largest millisecond, unlock before", 9223372036854775.807, 9'000'000'000'000'000'000, false},
      {"now far past the range, unlock at the largest", 1e300, INT64_MAX, true},
      {"now far past the range, unlock before", 1e300, INT64_MAX - 1, false},
      {"now infinite", HUGE_VAL, 1, false},
      {"now far before the range", -1e300, INT64_MIN + 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The state is built directly rather than decoded, so the unlock time can take any int64
    // value.
    ActivityStateSummary state;
    state.series = ActivityStateSummary::SeriesEntry{"T", "s1", c.unlockMs};
    EXPECT_EQ(validateState(state, Date{c.nowSeconds}, RequireSeries::yes).isValid, c.valid);
  }
}

// Attributes encode to an empty object and decode from any JSON. ContentState carries one string
// under "data" and round-trips; decoding refuses a missing key, a non-string value and a
// non-object; equal states hash equally.
TEST(WidgetAttributesTest, codingOfAttributesAndContentState) {
  EXPECT_EQ(liveactivity::WidgetAttributes{}.encode(), Json::object());
  EXPECT_TRUE(liveactivity::WidgetAttributes::decode(Json::array({1, 2})).has_value());
  EXPECT_TRUE(liveactivity::WidgetAttributes::decode(Json("text")).has_value());

  const liveactivity::WidgetAttributes::ContentState state{R"({"type":"reward"})"};
  EXPECT_EQ(state.encode(), (Json{{"data", R"({"type":"reward"})"}}));
  EXPECT_EQ(liveactivity::WidgetAttributes::ContentState::decode(state.encode()), state);
  EXPECT_FALSE(liveactivity::WidgetAttributes::ContentState::decode(Json::object()).has_value());
  EXPECT_FALSE(liveactivity::WidgetAttributes::ContentState::decode(Json{{"data", 5}}).has_value());
  EXPECT_FALSE(liveactivity::WidgetAttributes::ContentState::decode(Json("data")).has_value());
  EXPECT_EQ(std::hash<liveactivity::WidgetAttributes::ContentState>{}(state),
            std::hash<liveactivity::WidgetAttributes::ContentState>{}(liveactivity::WidgetAttributes::ContentState{state.data}));
}

// Each case runs in its own process, so the once-per-process choice is fresh.
class AppGroupTest : public ::testing::Test {
protected:
  // Creates the bundle folder first, then writes Info.json holding only CFBundleIdentifier; the
  // temporary stream is closed at the end of the statement, so the file is complete before
  // appGroupIdentifier reads it.
  void writeBundleIdentifier(const char* identifier) {
    const auto bundle = platform::Sandbox::mainBundle();
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle / "Info.json") << Json{{"CFBundleIdentifier", identifier}}.dump();
  }
  platform::testing::TestEnvironment env_;
};

// An identifier containing lowercase "tessalytv" selects that app's own group.
TEST_F(AppGroupTest, identifierWithTessalytvInsideSelectsItsGroup) {
  writeBundleIdentifier("com.quorra.tessalytv.app");
  EXPECT_EQ(appGroupIdentifier(), "group.com.quorra.app.tessalytv");
}

// The match is case-sensitive: the same word in capitals falls back to the default group.
TEST_F(AppGroupTest, capitalLettersSelectTheDefaultGroup) {
  writeBundleIdentifier("com.quorra.TESSALYTV");
  EXPECT_EQ(appGroupIdentifier(), "group.org.reactjs.native.Quorra.App.Marro");
}

// With no Info.json written, there is no identifier to match, so the default group is chosen.
TEST_F(AppGroupTest, noBundleIdentifierSelectsTheDefaultGroup) {
  EXPECT_EQ(appGroupIdentifier(), "group.org.reactjs.native.Quorra.App.Marro");
}

}  // namespace
}  // namespace tessaly
