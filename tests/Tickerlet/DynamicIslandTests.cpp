/*
 * Tests the expanded and compact Dynamic Island views for chapter and rewards states by inspecting
 * each body's View tree. The expanded checks cover stack layout, spacing, padding, frames and the
 * shared kLift offset. The compact checks cover the countdown timer and the "Read" link. The
 * fixture builds on fixtures::SandboxTest and fixes the render clock at kNowMs so timer ends are
 * exact.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Tickerlet/ColorFromHex.h"
#include "Tickerlet/CompactViews.h"
#include "Tickerlet/DynamicIslandExpandedViews.h"
#include "Tickerlet/RenderClock.h"

namespace tickerlet {
namespace {

using namespace platform::view;
using fixtures::allOf;
using fixtures::kNowMs;
using fixtures::shownTexts;
using fixtures::typicalRewardsState;
using fixtures::typicalState;

// A -15 top padding that several covers and logos use as their last modifier to raise them.
const Padding kLift{-15, std::nullopt, std::nullopt, std::nullopt};

class DynamicIslandTest : public fixtures::SandboxTest {
protected:
  ScopedRenderTime time_{kNowMs};
};

// Both chapter forms must be a bare VStack with spacing 0 and no modifiers. It holds three
// children in order: a top-aligned row, the matching button view and a trailing Spacer. The
// countdown is the row's second child with a 4-point top padding.
TEST_F(DynamicIslandTest, chapterPresentationsKeepTheirContentAtTheTop) {
  for (bool unlocked : {false, true}) {
    SCOPED_TRACE(unlocked ? "unlocked" : "running");
    const ActivityState data = typicalState();
    const View view = unlocked ? DynamicIslandExpandedUnlocked{data}.body() : DynamicIslandExpandedView{data}.body();
    EXPECT_TRUE(view.modifiers.empty());  // no padding, frame or background of its own
    const VStack* stack = view.as<VStack>();
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->spacing, 0);
    ASSERT_EQ(stack->children.size(), 3u);
    EXPECT_EQ(stack->children[0].as<HStack>()->alignment, VerticalAlignment::Top);
    EXPECT_EQ(stack->children[1].name, unlocked ? "UnlockedButtonView" : "ButtonsView");
    EXPECT_TRUE(stack->children[2].as<Spacer>());

    const View& countdown = stack->children[0].children()[1];
    EXPECT_EQ(countdown.name, unlocked ? "CountdownViewUnlocked" : "CountdownView");
    EXPECT_EQ(countdown.modifier<Padding>()->top, 4);
  }
}

// The cover is lifted by kLift after its 51 by 81 frame. The two 13-point semibold texts are full
// white and 70% white.
TEST_F(DynamicIslandTest, bookInfoLiftsTheCoverAndUsesThirteenPoints) {
  const View view = DynamicIslandExpandedView{typicalState()}.body();
  const View* info = view.find("DynamicIslandExpandedBookInfoView");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->modifiers.empty());  // no outer frame
  const View& coverView = info->children()[0];
  EXPECT_EQ(coverView.modifiers.back(), Modifier(kLift));
  EXPECT_EQ(coverView.modifier<Frame>(), (Frame{51, 81, Alignment::Center}));
  const View& column = info->children()[1];
  EXPECT_EQ(column.modifier<Padding>()->top, 4);
  EXPECT_EQ(column.children()[0].modifier<FontModifier>()->font, Font::system(13, FontWeight::Semibold));
  EXPECT_EQ(column.children()[0].modifier<ForegroundColor>()->color, colorFromHex("#ffffff"));
  EXPECT_EQ(column.children()[1].modifier<FontModifier>()->font, Font::system(13, FontWeight::Semibold));
  EXPECT_EQ(column.children()[1].modifier<ForegroundColor>()->color, colorFromHex("#ffffff").withOpacity(0.7));
}

// Only the running form wraps its content between two Spacers inside a leading frame at least 100
// high. Both forms carry the same 8-point padding in Padding's second and fourth positions. The
// over form has no timer, and its button shows the finish label "Claim".
TEST_F(DynamicIslandTest, onlyTheRunningRewardsFormIsCentredInAHundredPoints) {
  const View running = RewardsDynamicIslandExpandedView{typicalRewardsState()}.body();
  EXPECT_EQ(running.as<VStack>()->spacing, 4);
  ASSERT_EQ(running.children().size(), 4u);
  EXPECT_TRUE(running.children().front().as<Spacer>());
  EXPECT_TRUE(running.children().back().as<Spacer>());
  EXPECT_EQ(running.modifiers,
            (std::vector<Modifier>{Padding{std::nullopt, 8, std::nullopt, 8},
                                   FlexibleFrame::aligned(Alignment::Leading).withMaxWidth(kInfinity).withMinHeight(100)}));

  const View over = RewardsDynamicIslandExpandedTimeIsOverView{typicalRewardsState()}.body();
  EXPECT_EQ(over.as<VStack>()->spacing, 0);
  ASSERT_EQ(over.children().size(), 3u);
  EXPECT_TRUE(over.children().front().as<HStack>());
  EXPECT_TRUE(over.children().back().as<Spacer>());
  EXPECT_EQ(over.modifiers, (std::vector<Modifier>{Padding{std::nullopt, 8, std::nullopt, 8}}));
  EXPECT_TRUE(allOf<TimerText>(over).empty());
  EXPECT_EQ(over.find("ButtonsView")->children()[0].children()[0].displayedText(), "Claim");
}

// The row's second child is resized to fit a 20 by 22 frame and then lifted. The info title is
// limited to two 13-point lines.
TEST_F(DynamicIslandTest, expandedRewardsRowIsSmallerAndLifted) {
  const View view = RewardsDynamicIslandExpandedView{typicalRewardsState()}.body();
  const View& row = view.children()[1];
  const View& info = row.children()[0];
  EXPECT_EQ(info.name, "BookInfoRewardsView");
  EXPECT_EQ(info.children()[0].modifiers.back(), Modifier(kLift));
  EXPECT_EQ(info.children()[1].children()[0].modifiers,
            (std::vector<Modifier>{LineLimit{2}, FontModifier{Font::system(13)},
                                   FlexibleFrame::aligned(Alignment::Leading).withMaxWidth(kInfinity)}));
  EXPECT_EQ(row.children()[1].modifiers,
            (std::vector<Modifier>{Resizable{}, AspectRatio{std::nullopt, ContentMode::Fit},
                                   Frame{20, 22, Alignment::Center}, kLift}));
}

// Without rewards texts the row keeps only its lifted first child, and the buttons remain the
// third child of the stack. Removing continueButton then removes ButtonsView altogether.
TEST_F(DynamicIslandTest, rewardsWithoutTextsShowTheLiftedLogoAndButtons) {
  ActivityState data = typicalRewardsState();
  data.rewardsTranslation.reset();
  const View view = RewardsDynamicIslandExpandedView{data}.body();
  const View& row = view.children()[1];
  ASSERT_EQ(row.children().size(), 1u);
  EXPECT_EQ(row.children()[0].modifiers.back(), Modifier(kLift));
  EXPECT_EQ(view.children()[2].name, "ButtonsView");
  data.continueButton.reset();
  EXPECT_EQ(RewardsDynamicIslandExpandedView{data}.body().find("ButtonsView"), nullptr);
}

TEST_F(DynamicIslandTest, compactCountdownIsBoldAndFixedWidth) {
  // The end is 3 h plus 1500 ms after kNowMs, the colour is green, and 13 and 61 are checked as
  // font size and frame width.
  const View view = CountdownCompactView{kNowMs + 3 * 3600 * 1000 + 1500, colorFromHex("#22B870"), 13, 61}.body();
  ASSERT_TRUE(view.as<TimerText>());
  // The extra 1500 ms comes out as 1000: the end is cut to a whole second, so kNowMs + 10801500
  // becomes kNowMs + 10801000.
  EXPECT_EQ(view.as<TimerText>()->endMs, kNowMs + 3 * 3600 * 1000 + 1000);
  EXPECT_TRUE(view.as<TimerText>()->showsHours);
  EXPECT_EQ(view.modifiers,
            (std::vector<Modifier>{FontModifier{Font::system(13, FontWeight::Bold)},
                                   ForegroundColor{colorFromHex("#22B870")}, MonospacedDigit{},
                                   MultilineTextAlignment{TextAlignment::Trailing},
                                   Frame{61, std::nullopt, Alignment::Center}}));
}

// Both compact unlocked views link only to continueButton's link. If that button is absent or its
// link does not parse, both are empty. The countdown's "Read" label is 15-point semibold green,
// and the rewards one is 13-point.
TEST_F(DynamicIslandTest, compactReadLinkUsesOnlyTheContinueLink) {
  struct Case {
    const char* name;
    std::optional<ActivityState::ButtonEntry> continueButton;
    bool shown;
  };
  const Case cases[] = {
      {"continue present", ActivityState::ButtonEntry{"Claim", "Continue", "tessaly://c"}, true},
      {"continue absent", std::nullopt, false},
      {"continue link bad", ActivityState::ButtonEntry{std::nullopt, "Continue", "https://no such host/"}, false},
  };
  const auto translation = typicalState().translation;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const View countdown = CountdownCompactViewUnlocked{translation, c.continueButton}.body();
    const View rewards = RewardsCountdownCompactViewUnlocked{translation, c.continueButton}.body();
    EXPECT_EQ(countdown.isEmpty(), !c.shown);
    EXPECT_EQ(rewards.isEmpty(), !c.shown);
    // An empty view has no link or label to inspect, so the rest of the checks would index
    // nothing.
    if (!c.shown) continue;
    EXPECT_EQ(countdown.as<Link>()->destination.absoluteString(), "tessaly://c");
    EXPECT_EQ(shownTexts(countdown), std::vector<std::string>{"Read"});
    EXPECT_EQ(shownTexts(rewards), std::vector<std::string>{"Read"});
    const View& label = countdown.children()[0];
    EXPECT_EQ(label.modifiers, (std::vector<Modifier>{FontModifier{Font::system(15, FontWeight::Semibold)},
                                                      ForegroundColor{colorFromHex("#22B870")}}));
    EXPECT_EQ(rewards.children()[0].modifier<FontModifier>()->font, Font::system(13, FontWeight::Semibold));
  }
}

}  // namespace
}  // namespace tickerlet
