/*
 * Checks rules of the view tree itself and of its two outputs: stacks dropping some empty
 * children, modifiers chained onto a view moved into itself, the JSON value form with null for
 * defaults and "infinity" for unbounded lengths, the indented text dump with its timer display,
 * and the presentation JSON keyed by surface.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "platform/view/ActivityPresentation.h"
#include "platform/view/ViewSerialization.h"

namespace platform::view {
namespace {

// Of the four children, the bare empty view and the empty view that only has a name are both
// dropped. The spacer and the padded empty view remain, so a name alone does not keep an empty
// view, but a padding modifier does.
TEST(ViewTreeTest, stacksDropEmptyChildrenButKeepEmptyViewsWithModifiers) {
  const View stack = View::hstack(VerticalAlignment::Top, std::nullopt,
                                  {View::empty(), View::spacer(8), View::empty().named("Named"),
                                   View::empty().padding(Edge::Top, 1)});
  ASSERT_EQ(stack.children().size(), 2u);
  EXPECT_TRUE(stack.children()[0].as<Spacer>());
  EXPECT_TRUE(stack.children()[1].as<EmptyView>());
}

// Each modifier takes the view as an rvalue and the result is assigned back into the same object.
// Both the text and the two modifiers must survive that move into itself.
TEST(ViewTreeTest, modifiersSelfAssignSafely) {
  View view = View::verbatim("a");
  view = std::move(view).padding(Edge::Top, 2);
  view = std::move(view).padding(Edge::Bottom, 3);
  EXPECT_EQ(view.displayedText(), "a");
  EXPECT_EQ(view.modifiers.size(), 2u);
}

// An unset spacing and an unset spacer minimum become null, and kInfinity becomes the string
// "infinity". Padding on the horizontal set writes only leading and trailing keys. The modifiers
// keep the order in which they were applied, with the name stored outside the modifier list.
TEST(ViewTreeTest, jsonMarksDefaultsAsNullAndUnboundedAsInfinity) {
  const View view = View::vstack(HorizontalAlignment::Leading, std::nullopt,
                                 {View::spacer(), View::localized("00:00"), View::verbatim("x").foregroundColor(
                                                                               Color::sRGB(1, 0, 0).withOpacity(0.5))})
                        .padding(EdgeSet::horizontal(), -4.5)
                        .frame(FlexibleFrame::aligned(Alignment::Leading).withMinWidth(0).withMaxWidth(kInfinity))
                        .background(Color::sRGB(0, 0, 0), EdgeSet::all())
                        .named("Sample");
  const Json json = toJson(view);
  EXPECT_EQ(json.at("view"), "vstack");
  EXPECT_TRUE(json.at("spacing").is_null());
  EXPECT_EQ(json.at("name"), "Sample");
  EXPECT_TRUE(json.at("children").at(0).at("minLength").is_null());
  EXPECT_EQ(json.at("children").at(1).at("key"), "00:00");
  EXPECT_EQ(json.at("children").at(2).at("verbatim"), "x");
  EXPECT_EQ(json.at("children").at(2).at("modifiers").at(0).at("foregroundColor").at("opacity"), 0.5);
  const Json& modifiers = json.at("modifiers");
  EXPECT_EQ(modifiers.at(0), (Json{{"padding", {{"leading", -4.5}, {"trailing", -4.5}}}}));
  EXPECT_EQ(modifiers.at(1).at("flexibleFrame"),
            (Json{{"minWidth", 0}, {"maxWidth", "infinity"}, {"alignment", "leading"}}));
  EXPECT_EQ(modifiers.at(2).at("background").at("ignoresSafeAreaEdges"), "all");
}

// Each level indents by two spaces, and a view's modifiers sit one level below it, alongside its
// children. The name appears as a trailing "// Row", and an unset font weight and design print as
// "default".
TEST(ViewTreeTest, textDumpIndentsChildrenUnderTheirModifiers) {
  const View view = View::hstack(VerticalAlignment::Center, 2, {View::verbatim("Hi").font(Font::system(13))})
                        .padding(Edge::Top, 8)
                        .named("Row");
  EXPECT_EQ(dumpText(view),
            "HStack(alignment: center, spacing: 2)  // Row\n"
            "  .padding(top: 8)\n"
            "  Text(verbatim: \"Hi\")\n"
            "    .font(system, size: 13, weight: default, design: default)\n");
}

TEST(ViewTreeTest, timerDumpShowsTheTimeLeftWithHours) {
  // The timer runs from 0 to (90 * 60 + 5) * 1000 = 5,405,000 ms, which the dump must show as
  // 1:30:05, with the hour.
  const View timer = View::timer(TimerText{0, (90 * 60 + 5) * 1000, true, true, std::nullopt});
  EXPECT_NE(dumpText(timer).find("shows 1:30:05"), std::string::npos);
}

// Only compactLeading is set, so the unset compactTrailing must still appear, as an empty view. A
// presentation built from a plain view is keyed lockScreen.
TEST(ViewTreeTest, presentationJsonNamesItsSurface) {
  DynamicIsland island;
  island.compactLeading = View::assetImage("logo");
  const Json json = toJson(ActivityPresentation(std::move(island).keylineTint(Color::standardRed())));
  EXPECT_EQ(json.at("dynamicIsland").at("compactLeading").at("asset"), "logo");
  EXPECT_EQ(json.at("dynamicIsland").at("compactTrailing").at("view"), "empty");
  EXPECT_TRUE(toJson(ActivityPresentation(View::empty())).contains("lockScreen"));
}

}  // namespace
}  // namespace platform::view
