/*
 * Checks the view trees of the four lock-screen presentations: countdown and rewards, each in a
 * live and a stale form, chosen by lockScreen from two flags. Each test builds an ActivityState
 * from the fixtures and may strip fields from it. It then renders a body under the render time the
 * fixture class fixes and compares stack layout, modifier lists, named subviews and the texts
 * gathered by shownTexts. The frame test walks all four combinations. The others each pin one
 * presentation: fonts, colours, which button row appears when entries are reset, the four-run
 * rewards headline and the texts of an empty state.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Tickerlet/BookInfoRewardsView.h"
#include "Tickerlet/ColorFromHex.h"
#include "Tickerlet/LockScreenViews.h"
#include "Tickerlet/RenderClock.h"

namespace tickerlet {
namespace {

using namespace platform::view;
using fixtures::allOf;
using fixtures::kNowMs;
using fixtures::shownTexts;
using fixtures::typicalRewardsState;
using fixtures::typicalState;

// Picks one of the four view types: rewards selects the rewards pair and stale selects its
// time-is-over or unlocked form; for example rewards false and stale true gives
// LockScreenViewUnlocked.
View lockScreen(const ActivityState& data, bool rewards, bool stale) {
  if (rewards) return stale ? LockScreenRewardsTimeIsOverView{data}.body() : LockScreenRewardsView{data}.body();
  return stale ? LockScreenViewUnlocked{data}.body() : LockScreenView{data}.body();
}

// Linear search over the collected texts; only presence is checked, so duplicates make no
// difference.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class LockScreenTest : public fixtures::SandboxTest {
protected:
  // Fixes the render clock at kNowMs for each test, so countdowns derived from nextReleaseTs are
  // reproducible; as a member it is in place before the test body runs and goes away with the
  // fixture.
  ScopedRenderTime time_{kNowMs};
};

TEST_F(LockScreenTest, everyPresentationSharesTheCentredFullWidthFrame) {
  for (bool rewards : {false, true}) {
    for (bool stale : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "rewards " << rewards << " stale " << stale);
      // Rewards presentations get the rewards state so rewardsTranslation is set; the countdown
      // ones get the plain state.
      const View view = lockScreen(rewards ? typicalRewardsState() : typicalState(), rewards, stale);
      const VStack* stack = view.as<VStack>();
      ASSERT_TRUE(stack);
      EXPECT_EQ(stack->alignment, HorizontalAlignment::Center);
      EXPECT_EQ(stack->spacing, 4);
      // Index 1 is the content row and index 2 the button row; the other tests in this file index
      // children the same way.
      ASSERT_EQ(stack->children.size(), 4u);  // spacer, row, button, spacer
      EXPECT_EQ(stack->children.front().content, View::Content(Spacer{}));
      EXPECT_EQ(stack->children.back().content, View::Content(Spacer{}));
      EXPECT_EQ(stack->children[1].as<HStack>()->alignment, VerticalAlignment::Top);
      EXPECT_FALSE(stack->children[1].as<HStack>()->spacing);
      // Vector equality compares in order, so this also pins the order of padding, the full-width
      // frame with its 100-point minimum height, and the background.
      EXPECT_EQ(view.modifiers,
                (std::vector<Modifier>{
                    Padding{std::nullopt, 11, std::nullopt, 11},
                    FlexibleFrame::aligned(Alignment::Leading).withMaxWidth(kInfinity).withMinHeight(100),
                    Background{colorFromHex("#1B1B1C"), EdgeSet::all()}}));
    }
  }
}

TEST_F(LockScreenTest, bookInfoSizesAndColours) {
  const View view = LockScreenView{typicalState()}.body();
  // find searches the whole tree by view name, so the check does not depend on how deep the book
  // info sits.
  const View* info = view.find("BookInfoView");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->as<HStack>()->alignment, VerticalAlignment::Top);
  EXPECT_EQ(info->modifiers,
            (std::vector<Modifier>{FlexibleFrame::aligned(Alignment::Leading).withMinWidth(0).withMaxWidth(kInfinity)}));
  // The cover is the first child of the info row and the text column the second.
  const View& coverView = info->children()[0];
  EXPECT_EQ(coverView.modifier<Frame>(), (Frame{51, 81, Alignment::Center}));
  EXPECT_EQ(coverView.modifier<ClipShape>()->shape.cornerRadius, 12);

  const View& column = info->children()[1];
  EXPECT_EQ(column.as<VStack>()->alignment, HorizontalAlignment::Leading);
  EXPECT_EQ(column.modifiers, (std::vector<Modifier>{Padding{10, std::nullopt, std::nullopt, std::nullopt}}));
  const View& title = column.children()[0];
  const View& episode = column.children()[1];
  EXPECT_EQ(title.displayedText(), "The Tide Keeper");
  EXPECT_EQ(title.as<Text>()->kind, Text::Kind::Verbatim);
  EXPECT_EQ(title.modifiers, (std::vector<Modifier>{FontModifier{Font::system(15, FontWeight::Semibold)},
                                                    ForegroundColor{colorFromHex("#ffffff")},
                                                    Padding{std::nullopt, std::nullopt, 1, std::nullopt},
                                                    FlexibleFrame::aligned(Alignment::Leading).withMaxWidth(kInfinity)}));
  EXPECT_EQ(episode.displayedText(), "Chapter 12");
  EXPECT_EQ(episode.modifier<FontModifier>()->font, Font::system(13, FontWeight::Semibold));
  EXPECT_EQ(episode.modifier<ForegroundColor>()->color, colorFromHex("#ffffff").withOpacity(0.7));
  // The title carries no line limit, unlike the rewards headline, which is limited to two lines.
  EXPECT_FALSE(title.modifier<LineLimit>());

  const View* countdown = view.find("CountdownView");
  ASSERT_TRUE(countdown);
  EXPECT_EQ(countdown->modifier<Padding>()->top, 12);
  // The countdown's title is the second child of its first child.
  const View& countdownTitle = countdown->children()[0].children()[1];
  EXPECT_EQ(countdownTitle.modifier<FontModifier>()->font, Font::system(13, FontWeight::Semibold));
  EXPECT_EQ(countdownTitle.modifier<ForegroundColor>()->color, colorFromHex("#ffffff").withOpacity(0.8));
}

TEST_F(LockScreenTest, buttonsAppearOnlyWithEverythingTheyNeed) {
  struct Case {
    const char* name;
    bool continueButton, anotherButton, unlockedButton;
    const char* countdown;    // button row of LockScreenView
    const char* unlocked;     // of LockScreenViewUnlocked
  };
  // Each case gives the expected name of the third child for the live and the stale presentation;
  // nullptr means no button row. The live row needs both continue and start-another, and the
  // unlocked row needs the unlocked entry. The "no continue" case also drops the unlocked entry,
  // so it does not isolate continue for the stale form.
  const Case cases[] = {
      {"all three", true, true, true, "ButtonsView", "UnlockedButtonView"},
      {"no start-another", true, false, true, nullptr, "UnlockedButtonView"},
      {"no continue", false, true, false, nullptr, nullptr},
      {"no unlocked", true, true, false, "ButtonsView", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActivityState data = typicalState();
    if (!c.continueButton) data.continueButton.reset();
    if (!c.anotherButton) data.startAnotherStoryButton.reset();
    if (!c.unlockedButton) data.unlockedButton.reset();
    for (bool stale : {false, true}) {
      const View view = lockScreen(data, false, stale);
      const char* expected = stale ? c.unlocked : c.countdown;
      const auto& children = view.children();
      // With a button row the body has four children; without one only spacer, content row and
      // spacer remain.
      ASSERT_EQ(children.size(), expected ? 4u : 3u);
      if (expected) {
        EXPECT_EQ(children[2].name, expected);
      }
      // Neither presentation ever contains the other one's button row.
      EXPECT_EQ(view.find(stale ? "ButtonsView" : "UnlockedButtonView"), nullptr);
    }
  }
}

TEST_F(LockScreenTest, rewardsHeadlineIsFourRunsJoinedByBlanks) {
  struct Case {
    const char* name;
    std::optional<std::string> chapters, waitTime, end, operation;
    std::string shown;
  };
  // A missing run shows as an empty string while the three joining blanks stay. That gives a
  // double space for "no wait time" and three bare spaces for "none".
  const Case cases[] = {
      {"all four", "Read 3 chapters", "for free", "until", "Sunday", "Read 3 chapters for free until Sunday"},
      {"no wait time", "Read 3 chapters", std::nullopt, "until", "Sunday", "Read 3 chapters  until Sunday"},
      {"none", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActivityState data = typicalRewardsState();
    data.rewardsTranslation->rewards_chapters = c.chapters;
    data.rewardsTranslation->rewards_wait_time = c.waitTime;
    data.rewardsTranslation->rewards_end = c.end;
    data.rewardsTranslation->rewards_operation_name = c.operation;
    // The headline is built straight from BookInfoRewardsView rather than through a lock screen,
    // so only its text and runs are checked here.
    const View headline = BookInfoRewardsView::forState(data, false, false).headline();
    EXPECT_EQ(headline.displayedText(), c.shown);
    const auto& runs = headline.as<Text>()->arguments;
    // All four runs exist even when every text is absent; their colours alternate dim white and
    // green.
    ASSERT_EQ(runs.size(), 4u);
    const Color dim = colorFromHex("#ffffff").withOpacity(0.8);
    const Color green = colorFromHex("#22B870");
    const Color expected[] = {dim, green, dim, green};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(runs[i].as<Text>()->kind, Text::Kind::Verbatim);
      EXPECT_EQ(runs[i].modifier<ForegroundColor>()->color, expected[i]);
    }
  }
}

TEST_F(LockScreenTest, rewardsHeadlineOnTheLockScreenIsLargerAndPadded) {
  const View view = LockScreenRewardsView{typicalRewardsState()}.body();
  const View* info = view.find("BookInfoRewardsView");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->as<HStack>()->alignment, VerticalAlignment::Center);
  const View& coverView = info->children()[0];
  EXPECT_FALSE(coverView.modifier<Padding>());  // not lifted on the lock screen
  // The headline is the first child of the info row's second child.
  const View& headline = info->children()[1].children()[0];
  EXPECT_EQ(headline.modifiers,
            (std::vector<Modifier>{LineLimit{2}, FontModifier{Font::system(15)},
                                   Padding{10, std::nullopt, std::nullopt, std::nullopt},
                                   FlexibleFrame::aligned(Alignment::Leading).withMaxWidth(kInfinity)}));
  const View* timer = view.find("RewardsCountdownView");
  ASSERT_TRUE(timer);
  EXPECT_EQ(timer->children()[0].modifier<FontModifier>()->font, Font::system(16, FontWeight::Semibold));
  EXPECT_EQ(timer->children()[0].modifier<ForegroundColor>()->color, colorFromHex("#ffffff"));

  // The logo is the second child of the content row.
  const View& logo = view.children()[1].children()[1];
  EXPECT_EQ(logo.modifiers, (std::vector<Modifier>{Resizable{}, AspectRatio{std::nullopt, ContentMode::Fill},
                                                   Frame{20, 22, Alignment::Center}}));
}

// Without rewardsTranslation the content row keeps only the logo image, no TimerText is left
// anywhere, and the button row stays.
TEST_F(LockScreenTest, rewardsWithoutTextsShowOnlyTheLogoAndTheButtons) {
  ActivityState data = typicalRewardsState();
  data.rewardsTranslation.reset();
  const View view = LockScreenRewardsView{data}.body();
  const View& row = view.children()[1];
  ASSERT_EQ(row.children().size(), 1u);
  EXPECT_EQ(row.children()[0].as<Image>()->assetName, "tessaly_logo");
  EXPECT_EQ(view.children()[2].name, "ButtonsView");
  EXPECT_TRUE(allOf<TimerText>(view).empty());
}

// The rewards presentation omits the series title and episode. Both countdown presentations show
// the title but none of the rewards texts, even though the state carries rewardsTranslation.
TEST_F(LockScreenTest, eachKindShowsOnlyItsOwnTexts) {
  const ActivityState data = typicalRewardsState();
  const auto rewards = shownTexts(LockScreenRewardsView{data}.body());
  EXPECT_FALSE(contains(rewards, "The Tide Keeper"));
  EXPECT_FALSE(contains(rewards, "Chapter 12"));
  EXPECT_TRUE(contains(rewards, "Time left"));
  for (bool stale : {false, true}) {
    const auto countdown = shownTexts(lockScreen(data, false, stale));
    EXPECT_TRUE(contains(countdown, "The Tide Keeper"));
    EXPECT_FALSE(contains(countdown, "Time left"));
    EXPECT_FALSE(contains(countdown, "Read 3 chapters for free until Sunday"));
  }
}

// Time-is-over shows a static "00:00" in place of a running TimerText and switches both buttons to
// the finish labels, which are the first field of each ButtonEntry in the fixtures.
TEST_F(LockScreenTest, timeIsOverReachesTimerAndButtons) {
  const View view = LockScreenRewardsTimeIsOverView{typicalRewardsState()}.body();
  const auto texts = shownTexts(view);
  EXPECT_TRUE(contains(texts, "Time is over"));
  EXPECT_TRUE(contains(texts, "00:00"));
  EXPECT_TRUE(contains(texts, "Claim"));   // continue's finish label
  EXPECT_TRUE(contains(texts, "Browse"));  // start-another's finish label
  EXPECT_TRUE(allOf<TimerText>(view).empty());

  // The live rewards view keeps the running label, so the finish label is specific to
  // time-is-over.
  const auto running = shownTexts(LockScreenRewardsView{typicalRewardsState()}.body());
  EXPECT_TRUE(contains(running, "Continue"));
  EXPECT_FALSE(contains(running, "Claim"));
}

// A default ActivityState yields three empty texts and a final "Unlocked" label, in the order
// allOf walks the tree.
TEST_F(LockScreenTest, undecodableStateShowsTheDefaultTexts) {
  const auto texts = shownTexts(LockScreenViewUnlocked{ActivityState{}}.body());
  EXPECT_EQ(texts, (std::vector<std::string>{"", "", "", "Unlocked"}));
}

}  // namespace
}  // namespace tickerlet
