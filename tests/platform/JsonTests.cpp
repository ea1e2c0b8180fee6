/*
 * Tests the JSON helpers. parseJson accepts only one whole value nested no deeper than
 * kMaxJsonDepth, and writeJson writes back what the library read. jsonDepthExceeds checks nesting
 * on values of any depth. exactJsonInteger and truncatedJsonInteger turn number text into 64-bit
 * integers. The JsonNumbers mode passed to parseJson chooses whether integral or fractional
 * numbers become integers while the text is read.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Json.h"

namespace platform {
namespace {

// Builds depth openers followed by depth closers, so nested(2) is "[[]]" and nested(kMaxJsonDepth)
// nests exactly to the bound.
std::string nested(std::size_t depth, const char* open = "[", const char* close = "]") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonTest, readsOnlyTheWholeTextAsOneValueOfBoundedDepth) {
  struct Case {
    std::string name;
    std::string text;
    bool parses;
  };
  // Each row says whether parseJson yields a value. The NUL rows pass an explicit length because
  // the std::string constructor would otherwise stop at the first NUL and drop the bytes the case
  // is about. The depth rows show the bound is inclusive: kMaxJsonDepth levels parse, and one more
  // is refused.
  const Case cases[] = {
      {"object", R"({"type":"reward"})", true},
      {"white space around", " \n\t{\"a\":[1,2]}\r\n ", true},
      {"trailing bytes", R"({"type":"reward"} x)", false},
      {"NUL then junk", std::string("{\"type\":\"reward\"}\0 not json ]]]", 31), false},
      {"NUL alone after", std::string("{}\0", 3), false},
      {"NUL inside a string", std::string("{\"a\":\"x\0y\"}", 11), false},
      {"two values", "{} {}", false},
      {"empty", "", false},
      {"not JSON", "not json", false},
      {"invalid UTF-8", "{\"a\":\"\xff\xfe\"}", false},
      {"512 arrays", nested(kMaxJsonDepth), true},
      {"513 arrays", nested(kMaxJsonDepth + 1), false},
      {"100000 arrays", nested(100000), false},
      {"100000 objects", nested(100000, "{\"a\":", "}"), false},
      {"100000 unclosed", std::string(100000, '['), false},
      {"number beyond 64 bits", "123456789012345678901234567890", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseJson(c.text).has_value(), c.parses);
  }
}

TEST(JsonTest, keepsValuesAsTheLibraryReadsThem) {
  // The duplicate key "d" is written once, with its last value 2. The value 18446744073709551615
  // (UINT64_MAX) comes back unchanged.
  auto value = parseJson(R"({"a":[1,-2,1.5,"s",true,null,{"b":{}}],"a2":18446744073709551615,"d":1,"d":2})");
  ASSERT_TRUE(value);
  EXPECT_EQ(writeJson(*value), R"({"a":[1,-2,1.5,"s",true,null,{"b":{}}],"a2":18446744073709551615,"d":2})");
  EXPECT_TRUE((*parseJson("1.0")).is_number_float());
  // By default "1.0" stays a float; ExactIntegers stores it as an integer because its value is
  // whole.
  EXPECT_TRUE((*parseJson("1.0", JsonNumbers::ExactIntegers)).is_number_integer());
}

TEST(JsonTest, depthCheckWalksValuesOfAnyDepthWithoutRecursion) {
  Json deep = Json::array();
  // This value is built directly rather than parsed, so the parser's bound never sees it. A walk
  // that recursed once per level would need 100000 frames here.
  for (int i = 0; i < 100000; ++i) deep = Json::array({std::move(deep)});
  EXPECT_TRUE(jsonDepthExceeds(deep));
  EXPECT_FALSE(jsonDepthExceeds(*parseJson(nested(kMaxJsonDepth))));
  // The optional second argument is the limit. nested(3) is three levels and exceeds 2, while a
  // scalar counts as zero levels.
  EXPECT_TRUE(jsonDepthExceeds(*parseJson(nested(3)), 2));
  EXPECT_FALSE(jsonDepthExceeds(Json(1), 0));
  // Depth is the longest path: outer array 1, object 2, inner array 3, so a limit of 3 is not
  // exceeded.
  EXPECT_FALSE(jsonDepthExceeds(Json::parse(R"([[1],[2],{"a":[3]}])"), 3));
}

TEST(JsonTest, integersOfNumberTextAreExactOrTruncatedAndFitSixtyFourBits) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> exact, truncated;
  };
  const std::nullopt_t none = std::nullopt;
  // exact is set only when the text's value is whole; truncated drops any fraction toward zero, so
  // "-1.9" gives -1; both are empty outside int64 or for text that is not a number.
  // "4503599627370497.5" must truncate to ...497, but as a double it would round to ...498, so
  // truncation works on the digits. Likewise "0.99999999999999999999" gives 0 rather than the
  // double's 1. "0e999999999999999999" is still exactly 0 despite its huge exponent.
  const Case cases[] = {
      {"0", 0, 0},
      {"-0.0e5", 0, 0},
      {"1.0", 1, 1},
      {"1e3", 1000, 1000},
      {"1500e-3", none, 1},
      {"15000e-4", none, 1},
      {"150E-2", none, 1},
      {"2500e-3", none, 2},
      {"25e-1", none, 2},
      {"2000e-3", 2, 2},
      {"-1.9", none, -1},
      {"-0.5", none, 0},
      {"10.5", none, 10},
      {"9223372036854775807", INT64_MAX, INT64_MAX},
      {"9223372036854775807.0", INT64_MAX, INT64_MAX},
      {"9223372036854775807.9", none, INT64_MAX},
      {"9223372036854775808", none, none},
      {"9223372036854775808.0", none, none},
      {"-9223372036854775808", INT64_MIN, INT64_MIN},
      {"-9223372036854775808.000", INT64_MIN, INT64_MIN},
      {"-9223372036854775808.9", none, INT64_MIN},
      {"-9223372036854775809", none, none},
      {"-9223372036854775809.0", none, none},
      {"4503599627370497.5", none, 4503599627370497},
      {"4503599627370497", 4503599627370497, 4503599627370497},
      {"0.99999999999999999999", none, 0},
      {"1e19", none, none},
      {"1e999999999999999999", none, none},
      {"1e-999999999999999999", none, 0},
      {"0e999999999999999999", 0, 0},
      {"12", 12, 12},
      {"abc", none, none},
      {"1.", none, none},
      {"", none, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(exactJsonInteger(c.text), c.exact);
    EXPECT_EQ(truncatedJsonInteger(c.text), c.truncated);
  }
  // Reading the whole document with TruncatedIntegers applies the same rule to each number. 1e30
  // lies outside int64, so it stays a float.
  const auto read = parseJson("[4503599627370497.5,1e30,1.5]", JsonNumbers::TruncatedIntegers);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[0], 4503599627370497);
  EXPECT_TRUE((*read)[1].is_number_float());
  EXPECT_EQ((*read)[2], 1);
}

// A number beyond a double is not JSON to the library; a reader that takes
// only integers reads it as one more number out of range. Strings that look
// like one, and text that is not JSON, stay as they are.
TEST(JsonTest, aNumberBeyondADoubleIsOutOfRangeForIntegerReaders) {
  const auto read = parseJson(R"([1e400,-1e400,"1e400",{"1e999":2e999},12])", JsonNumbers::TruncatedIntegers);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[0], std::numeric_limits<double>::max());
  EXPECT_EQ((*read)[1], -std::numeric_limits<double>::max());
  EXPECT_EQ((*read)[2], "1e400");
  EXPECT_EQ((*read)[3]["1e999"], std::numeric_limits<double>::max());
  EXPECT_EQ((*read)[4], 12);
  // These texts are malformed for other reasons (a second exponent, a leading zero, an unclosed
  // array, an unterminated string), so the out-of-range handling must not make them parse.
  for (const char* text : {"[1e400e1]", "[01e400]", "[1e400", "[\"\\\"1e400]"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseJson(text, JsonNumbers::TruncatedIntegers));
  }
  // Outside TruncatedIntegers, an out-of-range number still makes the whole parse fail.
  EXPECT_FALSE(parseJson("[1e400]"));
  EXPECT_FALSE(parseJson("[1e400]", JsonNumbers::ExactIntegers));
}

}  // namespace
}  // namespace platform
