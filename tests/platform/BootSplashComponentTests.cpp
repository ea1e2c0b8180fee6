/*
 * Checks how the boot splash component turns storyboard text, a JSON object, into a view with the
 * given frame. The first test shows which fields are read and that malformed subviews are dropped
 * one by one. The second shows that any text the parser rejects, or whose colours are invalid,
 * yields a plain white view with no subviews instead of failing.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/vendors/BootSplashComponent.h"

namespace platform {
namespace {

const ColorRGBA kWhite{1, 1, 1, 1};

TEST(BootSplashComponentTest, aStoryboardDescribesTheSplashView) {
  // Only the first subview survives. The one with a two-element frame, the bare number 7 and the
  // one with an empty colour and no frame are all skipped.
  auto view = BootSplashComponent::viewFromStoryboard(
      R"({"backgroundColor": {"red": 0.1, "green": 0.2, "blue": 0.3},
          "subviews": [{"frame": [1, 2, 3, 4], "backgroundColor": {"red": 1, "alpha": 0.5}},
                       {"frame": [1, 2]}, 7, {"backgroundColor": {}}]})",
      {0, 0, 16, 32});
  // The root takes the frame passed in, not one from the storyboard.
  EXPECT_EQ(view->frame(), (Rect{0, 0, 16, 32}));
  // A colour without alpha gets alpha 1.
  EXPECT_EQ(view->backgroundColor(), (ColorRGBA{0.1, 0.2, 0.3, 1}));
  ASSERT_EQ(view->subviews().size(), 1u);
  EXPECT_EQ(view->subviews()[0]->frame(), (Rect{1, 2, 3, 4}));
  // The missing green and blue default to 0, while the given alpha of 0.5 is kept.
  EXPECT_EQ(view->subviews()[0]->backgroundColor(), (ColorRGBA{1, 0, 0, 0.5}));
}

TEST(BootSplashComponentTest, aStoryboardThatIsNotOneGivesAPlainWhiteView) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not JSON", "<document/>"},
      {"not an object", "[1, 2]"},
      {"trailing bytes", R"({"backgroundColor": {"red": 0}} x)"},
      {"a NUL byte", std::string("{\"backgroundColor\": {\"red\": 0}}\0", 32)},
      {"nested 100000 deep", std::string(100000, '[') + std::string(100000, ']')},
      {"a colour beyond 64 bits", R"({"backgroundColor": {"red": 123456789012345678901234567890}})"},
      {"a colour beyond double", R"({"backgroundColor": {"red": 1e400}})"},
      {"invalid UTF-8", "{\"backgroundColor\": {\"r\xff\": 0}}"},
      {"a colour of text", R"({"backgroundColor": {"red": "dark"}})"},
      {"a colour out of range", R"({"backgroundColor": {"red": -0.5}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = BootSplashComponent::viewFromStoryboard(c.text, {0, 0, 16, 32});
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->subviews().empty());
    // The fallback is opaque white, not a transparent colour.
    EXPECT_EQ(view->backgroundColor(), kWhite);
  }
}

}  // namespace
}  // namespace platform
