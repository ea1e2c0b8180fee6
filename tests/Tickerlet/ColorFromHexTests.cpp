#include <gtest/gtest.h>

#include "Tickerlet/ColorFromHex.h"

namespace tickerlet {
namespace {

using platform::view::Color;

Color rgb(int r, int g, int b) { return Color::sRGB(r / 255.0, g / 255.0, b / 255.0, 1); }

TEST(ColorFromHexTest, scansLikeThePlatformScanner) {
  struct Case {
    const char* text;
    Color expected;
  };
  const Color green = rgb(34, 184, 112);
  const Color black = rgb(0, 0, 0);
  const Case cases[] = {
      {"#22B870", green},
      {"22B870", green},
      {"#22b870", green},
      {"  #22B870\n", green},
      {"\t\r\n#22B870 \xC2\xA0", green},  // trailing no-break space is trimmed too
      {"1FF22B870", green},               // only the low 24 bits count
      {"#22#B8#70", green},               // every "#" is dropped
      {"0x22B870", green},
      {"#0X22B870", green},
      {"# 22B870", green},                // the scanner skips leading spaces
      {"#22B870zz", green},               // stops at the first non-digit
      {"#22B87", rgb(0x02, 0x2B, 0x87)},
      {"#ffffff", rgb(255, 255, 255)},
      {"#FFFFFF", rgb(255, 255, 255)},
      {"#FFFFFFFFFFFFFFFFFFFF", rgb(255, 255, 255)},  // overflow saturates
      {"", black},
      {"#", black},
      {"#GHIJKL", black},
      {"0x", black},
      {"-22B870", black},
      {"\xE2\x80" "22B870", black},  // a broken UTF-8 sequence is not white space
      {"\xE2\x80\x83" "22B870", green},  // U+2003 EM SPACE is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(colorFromHex(c.text), c.expected);
  }
}

}  // namespace
}  // namespace tickerlet
