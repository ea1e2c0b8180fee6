/*
 * Tests that decodeActivityState turns JSON text into an ActivityState all or nothing. On success
 * it returns the decoded state and logs nothing. On any unacceptable text or field it returns the
 * default ActivityState and writes exactly one kDecodeFailureLogLine to the system LogSink. Most
 * inputs come from encoding a fixture state with encodeActivityState, editing the JSON or its raw
 * text, and decoding again. The sink is cleared before each decode so the log checks see only that
 * decode.
 */
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "Tickerlet/ActivityStateDecoding.h"
#include "platform/log/LogSink.h"

namespace tickerlet {
namespace {

using nlohmann::json;
using fixtures::stateText;
using fixtures::typicalRewardsState;

class DecodeActivityStateTest : public ::testing::Test {
protected:
  // The sink is process-wide, so lines left by an earlier test would otherwise break the log
  // checks here.
  void SetUp() override { platform::LogSink::system().clear(); }

  static std::vector<std::string> logLines() { return platform::LogSink::system().lines(); }
  // Fails on a second line as well as on a different message, so each rejection must log exactly
  // once.
  static void expectOneFailureLine() {
    EXPECT_EQ(logLines(), std::vector<std::string>{std::string(kDecodeFailureLogLine)});
  }
};

// Pins the defaults every failed decode is compared with: episodeId is 1 and only unlocked and
// unlocks_in carry text. Comparing the concatenation with "" checks all four remaining translation
// strings are empty in one step.
TEST_F(DecodeActivityStateTest, defaultStateHasEveryDefault) {
  const ActivityState state;
  EXPECT_FALSE(state.type);
  EXPECT_EQ(state.series.title, "");
  EXPECT_EQ(state.series.cover, "");
  EXPECT_EQ(state.series.nextReleaseTs, 0);
  EXPECT_EQ(state.series.episodeId, 1);
  EXPECT_EQ(state.series.seriesId, "");
  EXPECT_FALSE(state.series.currentEpisodeId);
  EXPECT_FALSE(state.continueButton || state.unlockedButton || state.startAnotherStoryButton);
  EXPECT_EQ(state.translation.unlocked, "Unlocked");
  EXPECT_EQ(state.translation.unlocks_in, "Unlocks in");
  EXPECT_EQ(state.translation.chapter_id + state.translation.next_chapter_in + state.translation.next_chapter +
                state.translation.read,
            "");
  EXPECT_FALSE(state.rewardsTranslation);
}

TEST_F(DecodeActivityStateTest, fullStateRoundTripsWithoutLogging) {
  // currentEpisodeId is set so the round trip also covers that optional holding a value, not only
  // being absent.
  ActivityState original = typicalRewardsState();
  original.series.currentEpisodeId = 11;
  EXPECT_EQ(decodeActivityState(stateText(original)), original);
  EXPECT_TRUE(logLines().empty());
}

// Each case edits a freshly encoded typical rewards state. Missing or null optional fields and
// unknown keys are accepted. A wrong type, a missing required key or a non-whole number rejects
// the whole state, with no partial result. Type strings are case-sensitive: "rewards" decodes but
// "Rewards" does not.
TEST_F(DecodeActivityStateTest, editsOfAValidStateDecodeOrFallBackToTheDefault) {
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    bool decodes;
  };
  const Case cases[] = {
      {"unchanged", [](json&) {}, true},
      {"type missing", [](json& j) { j.erase("type"); }, true},
      {"type null", [](json& j) { j["type"] = nullptr; }, true},
      {"type Rewards", [](json& j) { j["type"] = "Rewards"; }, false},
      {"type reward", [](json& j) { j["type"] = "reward"; }, false},
      {"type continue_watching", [](json& j) { j["type"] = "continue_watching"; }, false},
      {"type a number", [](json& j) { j["type"] = 1; }, false},
      {"series missing", [](json& j) { j.erase("series"); }, false},
      {"series null", [](json& j) { j["series"] = nullptr; }, false},
      {"series an array", [](json& j) { j["series"] = json::array(); }, false},
      {"episodeId missing", [](json& j) { j["series"].erase("episodeId"); }, false},
      {"seriesId missing", [](json& j) { j["series"].erase("seriesId"); }, false},
      {"nextReleaseTs fractional", [](json& j) { j["series"]["nextReleaseTs"] = 1.5; }, false},
      {"nextReleaseTs digits in a string", [](json& j) { j["series"]["nextReleaseTs"] = "1700000000000"; }, false},
      {"nextReleaseTs a boolean", [](json& j) { j["series"]["nextReleaseTs"] = true; }, false},
      {"nextReleaseTs above the 64-bit range",
       [](json& j) { j["series"]["nextReleaseTs"] = std::uint64_t{9223372036854775808u}; }, false},
      {"nextReleaseTs 1e30", [](json& j) { j["series"]["nextReleaseTs"] = 1e30; }, false},
      {"nextReleaseTs whole float", [](json& j) { j["series"]["nextReleaseTs"] = 1700000000000.0; }, true},
      {"nextReleaseTs negative", [](json& j) { j["series"]["nextReleaseTs"] = -5; }, true},
      {"currentEpisodeId null", [](json& j) { j["series"]["currentEpisodeId"] = nullptr; }, true},
      {"currentEpisodeId a string", [](json& j) { j["series"]["currentEpisodeId"] = "3"; }, false},
      {"title a number", [](json& j) { j["series"]["title"] = 7; }, false},
      {"finish_label null", [](json& j) { j["continueButton"]["finish_label"] = nullptr; }, true},
      {"button without link", [](json& j) { j["continueButton"].erase("link"); }, false},
      {"button without label", [](json& j) { j["startAnotherStoryButton"].erase("label"); }, false},
      {"button a string", [](json& j) { j["unlockedButton"] = "x"; }, false},
      {"button null", [](json& j) { j["unlockedButton"] = nullptr; }, true},
      {"translation missing", [](json& j) { j.erase("translation"); }, false},
      {"translation without read", [](json& j) { j["translation"].erase("read"); }, false},
      {"translation without unlocks_in", [](json& j) { j["translation"].erase("unlocks_in"); }, false},
      {"rewardsTranslation empty", [](json& j) { j["rewardsTranslation"] = json::object(); }, true},
      {"rewardsTranslation a number", [](json& j) { j["rewardsTranslation"] = 3; }, false},
      {"rewards text a number", [](json& j) { j["rewardsTranslation"]["rewards_end"] = 3; }, false},
      {"unknown keys", [](json& j) { j["forceUnlocked"] = true; j["createdAt"] = 5; j["series"]["x"] = 1; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once per test, so the sink is cleared again for every table row.
    platform::LogSink::system().clear();
    // The JSON is re-encoded for each row so edits from earlier rows never accumulate.
    json j = encodeActivityState(typicalRewardsState());
    c.edit(j);
    const ActivityState decoded = decodeActivityState(j.dump());
    if (c.decodes) {
      // This only shows something was decoded. Exact values are checked by the round-trip and
      // value tests.
      EXPECT_NE(decoded, ActivityState{});
      EXPECT_TRUE(logLines().empty());
    } else {
      EXPECT_EQ(decoded, ActivityState{});
      expectOneFailureLine();
    }
  }
}

TEST_F(DecodeActivityStateTest, textThatIsNotAnObjectGivesTheDefaultAndOneLine) {
  // "{}" is valid JSON but lacks required keys. The others are not objects, are truncated, or hold
  // an invalid UTF-8 byte inside a string. All must fail the same way.
  for (const char* text : {"", "not json", "{}", "[]", "\"text\"", "null", "{\"series\": ", "{\"a\": \"\xff\"}"}) {
    SCOPED_TRACE(text);
    platform::LogSink::system().clear();
    EXPECT_EQ(decodeActivityState(text), ActivityState{});
    expectOneFailureLine();
  }
}

TEST_F(DecodeActivityStateTest, integersAreReadExactlyFromTheirText) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;  // none: the default state
  };
  const Case cases[] = {
      {"9223372036854775807.0", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775809", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"4503599627370497.5", std::nullopt},
      {"0.99999999999999999999", std::nullopt},
      {"1e3", 1000},
      {"1700000000000.000", 1700000000000},
      {"1E400", std::nullopt},
  };
  json j = encodeActivityState(typicalRewardsState());
  // A distinctive value lets find() locate the one spot in the dumped text to overwrite.
  j["series"]["nextReleaseTs"] = 424242424242;
  const std::string typical = j.dump();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    platform::LogSink::system().clear();
    std::string text = typical;
    // 12 is the length of "424242424242", so exactly that number is swapped for the case's text.
    text.replace(text.find("424242424242"), 12, c.text);
    const ActivityState state = decodeActivityState(text);
    if (c.value) {
      EXPECT_EQ(state.series.nextReleaseTs, *c.value);
      EXPECT_TRUE(logLines().empty());
    } else {
      EXPECT_EQ(state, ActivityState{});
      expectOneFailureLine();
    }
  }
}

// Each input must fail cleanly with one log line. An embedded NUL followed by junk shows the whole
// string length is read, not just up to the NUL. Bytes after a complete object are rejected.
// Nesting 100000 arrays deep must be refused rather than exhaust the stack, even when a valid
// state sits inside.
TEST_F(DecodeActivityStateTest, hostileTextGivesTheDefaultAndOneLine) {
  const std::string typical = encodeActivityState(typicalRewardsState()).dump();
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"NUL then junk", typical + std::string("\0 not json ]]]", 14)},
      {"trailing bytes", typical + " }"},
      {"nested 100000 deep", std::string(100000, '[') + std::string(100000, ']')},
      {"a state nested in 100000 arrays", std::string(100000, '[') + typical + std::string(100000, ']')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::LogSink::system().clear();
    EXPECT_EQ(decodeActivityState(c.text), ActivityState{});
    expectOneFailureLine();
  }
}

TEST_F(DecodeActivityStateTest, decodedValuesAreTheOnesInTheText) {
  json j = encodeActivityState(typicalRewardsState());
  j.erase("type");
  // Written as -9223372036854775807LL - 1 because the literal 9223372036854775808 does not fit in
  // long long and cannot be negated.
  j["series"]["nextReleaseTs"] = -9223372036854775807LL - 1;
  j["continueButton"]["finish_label"] = nullptr;
  j["rewardsTranslation"] = json::object({{"rewards_end", "until"}});
  const ActivityState state = decodeActivityState(j.dump());
  // An erased type decodes to an empty optional rather than a default type.
  EXPECT_FALSE(state.type);
  EXPECT_EQ(state.series.nextReleaseTs, std::numeric_limits<std::int64_t>::min());
  ASSERT_TRUE(state.continueButton);
  // A null finish_label becomes an empty optional while the button and its label survive.
  EXPECT_FALSE(state.continueButton->finish_label);
  EXPECT_EQ(state.continueButton->label, "Continue");
  ASSERT_TRUE(state.rewardsTranslation);
  // Only the one key present in rewardsTranslation is set. The other five decode as nullopt rather
  // than failing.
  EXPECT_EQ(*state.rewardsTranslation, (ActivityState::RewardsTranslationKeys{
                                           std::nullopt, std::nullopt, "until", std::nullopt, std::nullopt, std::nullopt}));
  // A hand-written state with only the required keys and empty strings still decodes. Lowercase
  // "rewards" maps to ActivityType::rewards, and buttons and rewardsTranslation may be absent.
  EXPECT_EQ(decodeActivityState(R"({"type": "rewards", "series": {"title": "", "cover": "", "nextReleaseTs": 1,
      "episodeId": 2, "seriesId": ""}, "translation": {"chapter_id": "", "next_chapter_in": "", "unlocked": "",
      "unlocks_in": "", "next_chapter": "", "read": ""}})")
                .type,
            ActivityType::rewards);
}

}  // namespace
}  // namespace tickerlet
