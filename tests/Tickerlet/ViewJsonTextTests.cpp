/*
 * Checks that the direct text writers, appendJsonText and jsonText, produce exactly the bytes that
 * writeJson gives for the JSON value toJson builds from the same view, island or presentation. A
 * table of named cases covers each view kind, numeric edge values, string escapes and non-UTF-8
 * bytes, and each modifier with and without its optional values. Each case is checked both as a
 * bare view and wrapped in an ActivityPresentation, which adds the surface key around it. Dynamic
 * islands get the same byte comparison. A last test confirms that the writer appends to what the
 * string already holds.
 */
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "platform/view/ActivityPresentation.h"
#include "platform/view/ViewJsonText.h"
#include "platform/view/ViewSerialization.h"

namespace platform::view {
namespace {

// One named view. The name goes into SCOPED_TRACE, so a failing comparison in the shared loop
// reports which case broke.
struct Case {
  const char* name;
  View view;
};

// Builds the Text content by hand so that any kind, not only a format, can be given arguments. The
// cases that use it require both writers to treat those arguments alike.
View text(Text::Kind kind, std::string content, std::vector<View> arguments = {}) {
  View view;
  view.content = Text{kind, std::move(content), std::move(arguments)};
  return view;
}

// Puts a single modifier on a one-letter verbatim view, so each case isolates the encoding of that
// one modifier.
View withModifier(Modifier modifier) {
  View view = View::verbatim("m");
  view.modifiers.push_back(std::move(modifier));
  return view;
}

// Writes the same number twice, once as the spacer's minimum length and once as a top padding, so
// each numeric edge case passes through two different fields.
View withLength(double length) { return View::spacer(length).padding(Edge::Top, length); }

// Components are fractions of 255, for example 184/255 = 0.72156..., which have no short decimal
// form. Both writers must print the same digits for them.
const Color kGreen = Color::sRGB(34 / 255.0, 184 / 255.0, 112 / 255.0);

std::vector<Case> viewCases() {
  // NaN is used for a length and for a flexible-frame bound. The test compares written strings,
  // not numbers, so NaN != NaN cannot by itself fail or pass a check.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Lengths of 8.999999999999998e15 and 9.0e15 sit on either side of the writer's whole-number
  // bound, and 1e19 lies past the int64 maximum of about 9.22e18. The control-character string is
  // built by concatenation because a nul inside one literal would end the C string there.
  return {
      {"empty", View::empty()},
      {"empty with modifiers and a name", View::empty().padding(Edge::Top, 1).named("Gap")},
      {"vstack with default spacing",
       View::vstack(HorizontalAlignment::Leading, std::nullopt, {View::spacer(), View::verbatim("a")})},
      {"hstack with spacing and no children", View::hstack(VerticalAlignment::Bottom, 2.5, {}).named("Row")},
      {"nested stacks",
       View::vstack(HorizontalAlignment::Center, 0,
                    {View::hstack(VerticalAlignment::Top, std::nullopt, {View::verbatim("x"), View::spacer(0)})})},
      {"verbatim", View::verbatim("Chapter 12").named("Title")},
      {"verbatim keeps its arguments out", text(Text::Kind::Verbatim, "v", {View::verbatim("hidden")})},
      {"localized key", View::localized("00:00")},
      {"localized key keeps its arguments out", text(Text::Kind::LocalizedKey, "k", {View::verbatim("hidden")})},
      {"format with arguments",
       View::localizedFormat("%@ %@", {View::verbatim("a").foregroundColor(kGreen), View::verbatim("b")})},
      {"format without arguments", View::localizedFormat("%@", {})},
      {"counting timer", View::timer(TimerText{1'700'000'000'000, 1'700'005'400'000, true, true, std::nullopt})},
      {"paused timer counting up", View::timer(TimerText{-5, 0, false, false, 42})},
      {"asset image", View::assetImage("tessaly_logo").resizable().aspectRatio(std::nullopt, ContentMode::Fill)},
      {"file image named by its file name", View::fileImage("/sandbox/AppGroups/g/tide cover.png", 153, 243)},
      {"link with a label", View::link(*URL::parse("tessaly://series/42?x=1&y=\"2\""), View::verbatim("Go"))},
      {"link with an empty label", View::link(*URL::parse("https://tessaly.example/"), View::empty())},
      {"spacer without a minimum", View::spacer()},
      // Lengths: whole, fractional, unbounded, not a number, at the edge of
      // the whole-number form.
      {"whole length", withLength(13)},
      {"negative fraction", withLength(-4.5)},
      {"third", withLength(1.0 / 3)},
      {"colour component", withLength(184 / 255.0)},
      {"tiny", withLength(5e-324)},
      {"small", withLength(1e-7)},
      {"largest", withLength(DBL_MAX)},
      {"negative zero", withLength(-0.0)},
      {"just below the whole-number bound", withLength(8.999999999999998e15)},
      {"at the whole-number bound", withLength(9.0e15)},
      {"beyond 64 bits", withLength(1e19)},
      {"infinity", withLength(kInfinity)},
      {"minus infinity", withLength(-kInfinity)},
      {"not a number", withLength(nan)},
      // Strings: escapes, UTF-8, bytes that are not UTF-8.
      {"quotes and backslashes", View::verbatim("say \"hi\" \\ back/slash")},
      {"control characters", View::verbatim(std::string("tab\tnew\nline\r\x01\x1f nul") + '\0' + "end")},
      {"delete character", View::verbatim("del\x7f")},
      {"UTF-8", View::verbatim("caf\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80")},
      {"invalid UTF-8", View::verbatim("bad \xff byte")},
      {"truncated UTF-8", View::verbatim("cut \xe6\xbc")},
      {"overlong UTF-8", View::verbatim("\xc0\xaf and \xed\xa0\x80")},
      {"escaped name and asset", View::assetImage("logo\"1").named("Na\\me\n")},
      {"empty strings", View::verbatim("")},
      // Every modifier, with and without its optional values.
      {"font with a weight", withModifier(FontModifier{Font::system(30, FontWeight::Semibold, FontDesign::Rounded)})},
      {"font without a weight", withModifier(FontModifier{Font::system(13.5)})},
      {"monospaced digits", withModifier(MonospacedDigit{})},
      {"sRGB colour", withModifier(ForegroundColor{Color::sRGB(1, 1, 1).withOpacity(0.7)})},
      {"fractional colour", withModifier(ForegroundColor{kGreen.withOpacity(0.8)})},
      {"standard colour", withModifier(ForegroundColor{Color::standardRed().withOpacity(0.5)})},
      {"padding on every edge", withModifier(Padding{1, 2, 3, 4})},
      {"padding on some edges", withModifier(Padding{std::nullopt, -15, std::nullopt, 0.25})},
      {"padding on no edge", withModifier(Padding{})},
      {"fixed frame", withModifier(Frame{51, 81, Alignment::Center})},
      {"fixed frame of one side", withModifier(Frame{std::nullopt, 22, Alignment::TopTrailing})},
      {"fixed frame of no side", withModifier(Frame{std::nullopt, std::nullopt, Alignment::BottomLeading})},
      {"flexible frame, every bound", withModifier(FlexibleFrame{0, 1, kInfinity, 100, 2.5, nan, Alignment::Leading})},
      {"flexible frame, no bound", withModifier(FlexibleFrame{})},
      {"background inside the safe area", withModifier(Background{kGreen, std::nullopt})},
      {"background under every edge", withModifier(Background{Color::sRGB(0.1, 0.1, 0.1), EdgeSet::all()})},
      {"background under some edges", withModifier(Background{kGreen, EdgeSet::horizontal() | Edge::Bottom})},
      {"background under no edge", withModifier(Background{kGreen, EdgeSet{}})},
      {"gradient background",
       withModifier(Background{LinearGradient{{kGreen, Color::sRGB(0.8, 0.07, 0.4)}, UnitPoint::Top, UnitPoint::Bottom},
                               std::nullopt})},
      {"gradient without colours", withModifier(Background{LinearGradient{{}, UnitPoint::Leading, UnitPoint::Center}, std::nullopt})},
      {"clip shape", withModifier(ClipShape{RoundedRectangle{12, RoundedCornerStyle::Continuous}})},
      {"line limit", withModifier(LineLimit{2})},
      {"no line limit", withModifier(LineLimit{std::nullopt})},
      {"text alignment", withModifier(MultilineTextAlignment{TextAlignment::Trailing})},
      {"resizable", withModifier(Resizable{})},
      {"resizable with cap insets", withModifier(Resizable{EdgeInsets{1, 2.5, 3, 4}, ResizingMode::Tile})},
      {"aspect ratio", withModifier(AspectRatio{0.63, ContentMode::Fit})},
      {"modifiers in order",
       View::verbatim("t")
           .font(Font::system(13, FontWeight::Bold))
           .foregroundColor(kGreen)
           .monospacedDigit()
           .multilineTextAlignment(TextAlignment::Trailing)
           .frame(61, std::nullopt)
           .padding(EdgeSet::all(), 8)},
  };
}

// The reference bytes for each case come from the JSON value path. Key order, number formatting
// and escaping must all match byte for byte, not just parse to equal values.
TEST(ViewJsonTextTest, viewsAreWrittenByteForByteAsTheJsonValueWriterWritesThem) {
  for (const Case& c : viewCases()) {
    SCOPED_TRACE(c.name);
    const std::string expected = writeJson(toJson(c.view));
    std::string written;
    // Starts from an empty string, so any extra leading or trailing bytes make the comparison
    // fail.
    appendJsonText(written, c.view);
    EXPECT_EQ(written, expected);
    // Repeats the check one level up, so the surface wrapper that the presentation adds must also
    // be written identically.
    EXPECT_EQ(jsonText(ActivityPresentation(c.view)), writeJson(toJson(ActivityPresentation(c.view))));
  }
}

TEST(ViewJsonTextTest, dynamicIslandsAreWrittenByteForByteAsTheJsonValueWriterWritesThem) {
  // Sets every part an island has: two expanded regions, the compact and minimal views, a tint,
  // and margins for all three modes.
  DynamicIsland full;
  // The two regions differ in position and priority, and the priority of 1.5 is fractional, so the
  // order and number form of region fields are exercised.
  full.expanded = {{DynamicIslandExpandedRegionPosition::Bottom, 0, View::verbatim("bottom")},
                   {DynamicIslandExpandedRegionPosition::Leading, 1.5, View::empty()}};
  full.compactLeading = View::assetImage("tessaly_logo").frame(18, 18);
  full.compactTrailing = View::timer(TimerText{0, 61'000, true, true, std::nullopt});
  full.minimal = View::assetImage("tessaly_logo");
  // The island modifiers consume an rvalue, so the island is moved in and the result is assigned
  // back. The Minimal margin uses an empty edge set with 0 to cover that boundary.
  full = std::move(full)
             .keylineTint(Color::standardRed())
             .contentMargins(EdgeSet::all(), 24, DynamicIslandMode::Expanded)
             .contentMargins(Edge::Leading, 2.5, DynamicIslandMode::Compact)
             .contentMargins(EdgeSet{}, 0, DynamicIslandMode::Minimal);
  DynamicIsland sRGBTint;
  // Sets the field directly with an sRGB colour, where full uses a standard colour through
  // keylineTint, so both colour encodings of the tint are compared.
  sRGBTint.keylineTintColor = kGreen;
  const struct {
    const char* name;
    DynamicIsland island;
  } cases[] = {{"nothing set", DynamicIsland{}}, {"every region and margin", full}, {"sRGB tint", sRGBTint}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string written;
    appendJsonText(written, c.island);
    EXPECT_EQ(written, writeJson(toJson(c.island)));
    EXPECT_EQ(jsonText(ActivityPresentation(c.island)), writeJson(toJson(ActivityPresentation(c.island))));
  }
}

// Starting from "[", the output must be "[" followed by the compact object with no spaces. This
// shows the writer neither clears the string nor inserts a separator.
TEST(ViewJsonTextTest, appendsAfterWhatTheStringHolds) {
  std::string out = "[";
  appendJsonText(out, View::empty());
  EXPECT_EQ(out, R"([{"view":"empty"})");
}

}  // namespace
}  // namespace platform::view
