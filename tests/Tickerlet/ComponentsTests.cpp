/*
 * Tests the bodies of the countdown, rewards countdown, button row and unlocked button views by
 * walking the returned View tree. Nodes are inspected with as<>(), children(), modifier<>() and
 * the fixture helpers shownTexts and allOf. The fixture fixes the render clock at kNowMs so timer
 * start and end values can be compared with exact numbers.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Tickerlet/ButtonsView.h"
#include "Tickerlet/ColorFromHex.h"
#include "Tickerlet/CountdownView.h"
#include "Tickerlet/CountdownViewUnlocked.h"
#include "Tickerlet/RenderClock.h"
#include "Tickerlet/RewardsCountdownView.h"
#include "Tickerlet/UnlockedButtonView.h"

namespace tickerlet {
namespace {

using namespace platform::view;
using fixtures::allOf;
using fixtures::kNowMs;
using fixtures::shownTexts;
using fixtures::typicalRewardsState;
using fixtures::typicalState;

using Button = ActivityState::ButtonEntry;

class ComponentsTest : public ::testing::Test {
protected:
  // Keeps the render time at kNowMs for the whole test. Each TEST_F gets its own instance.
  ScopedRenderTime time_{kNowMs};
};

// The number passed to forState reappears as the top padding checked below. The timer is expected
// to run from kNowMs to 90 minutes later for the typical state.
TEST_F(ComponentsTest, countdownRunsWithHoursUnderARightAlignedTitle) {
  const View view = CountdownView::forState(typicalState(), 12).body();
  const auto& column = *view.as<VStack>();
  ASSERT_EQ(column.children.size(), 2u);
  const View& titleRow = column.children[0];
  ASSERT_EQ(titleRow.children().size(), 2u);
  // A leading Spacer before the title is what right-aligns it in the row.
  EXPECT_TRUE(titleRow.children()[0].as<Spacer>());  // pushes the title to the trailing edge
  EXPECT_EQ(titleRow.children()[1].displayedText(), "Next chapter in");

  const View& timer = column.children[1];
  ASSERT_TRUE(timer.as<TimerText>());
  EXPECT_EQ(*timer.as<TimerText>(), (TimerText{kNowMs, kNowMs + 90 * 60 * 1000, true, true, std::nullopt}));
  EXPECT_EQ(timer.modifiers, (std::vector<Modifier>{FontModifier{Font::system(30, FontWeight::Semibold)},
                                                    ForegroundColor{colorFromHex("#22B870")}, MonospacedDigit{},
                                                    MultilineTextAlignment{TextAlignment::Trailing}}));
  EXPECT_EQ(view.modifier<Padding>(), (Padding{12, std::nullopt, std::nullopt, std::nullopt}));
  // The column is leading-aligned and may shrink to 0 but never exceeds 150 points wide.
  EXPECT_EQ(view.modifier<FlexibleFrame>(), FlexibleFrame::aligned(Alignment::Leading).withMinWidth(0).withMaxWidth(150));
}

TEST_F(ComponentsTest, countdownWhoseEndIsPastIsHeldAtZero) {
  // Its nextReleaseTs of 0 is long before kNowMs.
  ActivityState state;  // the default state counts down to 1970
  const View view = CountdownView::forState(state, 12).body();
  const auto timers = allOf<TimerText>(view);
  ASSERT_EQ(timers.size(), 1u);
  // Start and end both equal the render time, so the timer shows zero instead of counting up or
  // going negative.
  EXPECT_EQ(timers[0]->as<TimerText>()->startMs, kNowMs);
  EXPECT_EQ(timers[0]->as<TimerText>()->endMs, kNowMs);
}

TEST_F(ComponentsTest, unlockedLinesShowNextChapterThenUnlocked) {
  // Here the number becomes the top padding (4), and unlike CountdownView no flexible frame is
  // added.
  const View view = CountdownViewUnlocked::forState(typicalState(), 4).body();
  EXPECT_EQ(shownTexts(view), (std::vector<std::string>{"Next chapter", "Unlocked"}));
  const auto& lines = view.children();
  EXPECT_EQ(lines[1].children()[1].modifier<FontModifier>()->font, Font::system(30, FontWeight::Semibold));
  // The first line's second child is drawn in white at 80% opacity.
  EXPECT_EQ(lines[0].children()[1].modifier<ForegroundColor>()->color, colorFromHex("#ffffff").withOpacity(0.8));
  EXPECT_FALSE(view.modifier<FlexibleFrame>());
  EXPECT_EQ(view.modifier<Padding>()->top, 4);
}

// One view is mutated through three states. Running shows the "Time left" label and a timer. Once
// time is over, it shows the over text and a localized "00:00" with no timer. With no over text
// the label is empty, and with no translation at all the view is empty.
TEST_F(ComponentsTest, rewardsTimerShowsRemainingOrTimeOverOrNothing) {
  const auto keys = typicalRewardsState().rewardsTranslation;
  RewardsCountdownView view{keys, kNowMs + 61000, false, 0, 16, 30, colorFromHex("#ffffff"), colorFromHex("#22B870")};

  View running = view.body();
  EXPECT_EQ(shownTexts(running), std::vector<std::string>{"Time left"});
  const View& timer = running.children()[1];
  ASSERT_TRUE(timer.as<TimerText>());
  EXPECT_EQ(timer.as<TimerText>()->endMs, kNowMs + 61000);
  // The timer's last modifier is a -4 padding in Padding's second position.
  EXPECT_EQ(timer.modifiers.back(), Modifier(Padding{std::nullopt, -4, std::nullopt, std::nullopt}));

  view.timeIsOver = true;
  View over = view.body();
  EXPECT_EQ(shownTexts(over), (std::vector<std::string>{"Time is over", "00:00"}));
  EXPECT_EQ(over.children()[1].as<Text>()->kind, Text::Kind::LocalizedKey);
  EXPECT_TRUE(allOf<TimerText>(over).empty());

  // Removing only rewards_time_over keeps the layout but leaves its label as an empty string.
  view.translation->rewards_time_over.reset();
  EXPECT_EQ(shownTexts(view.body()), (std::vector<std::string>{"", "00:00"}));

  view.translation.reset();
  EXPECT_TRUE(view.body().isEmpty());
}

// One row of the button table. labels lists the texts expected on screen, in order.
struct ButtonCase {
  const char* name;
  std::string continueLink;
  std::string anotherLink;
  bool timeIsOver;
  std::vector<std::string> labels;
};

// A link that does not parse drops its button entirely. When time is over, a button shows its
// finish label if it has one, otherwise its label. Since the other button has none, it always
// shows "Start another".
TEST_F(ComponentsTest, buttonsLeaveOutUnparseableLinksAndShowFinishLabelsOnlyWhenOver) {
  const ButtonCase cases[] = {
      {"both parse", "tessaly://a", "https://b.example/x", false, {"Continue", "Start another"}},
      {"time over", "tessaly://a", "https://b.example/x", true, {"Claim", "Start another"}},
      {"continue link bad", "https://not a host/x", "https://b.example/x", false, {"Start another"}},
      {"other link bad", "tessaly://a", "https://b example/x", true, {"Claim"}},
      {"both bad", "", "::", false, {}},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the continue button has a finish label.
    const View view = ButtonsView{Button{"Claim", "Continue", c.continueLink},
                                  Button{std::nullopt, "Start another", c.anotherLink}, c.timeIsOver}
                          .body();
    EXPECT_EQ(shownTexts(view), c.labels);
    // Every shown label sits in its own Link, so the counts must match.
    EXPECT_EQ(allOf<Link>(view).size(), c.labels.size());
    // The 8-point top padding stays even when both buttons are dropped.
    EXPECT_EQ(view.modifier<Padding>()->top, 8);
  }
}

// Both buttons share the 13-point semibold font, a full-width frame at least 32 high and a
// continuous rounded clip of radius 50. Only their colours differ.
TEST_F(ComponentsTest, buttonsArePillsWithTheirOwnColours) {
  const View view = ButtonsView{Button{std::nullopt, "Continue", "tessaly://a"},
                                Button{std::nullopt, "Another", "tessaly://b"}, false}
                        .body();
  const auto links = allOf<Link>(view);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0]->as<Link>()->destination.absoluteString(), "tessaly://a");
  const View& continueLabel = links[0]->children()[0];
  const View& anotherLabel = links[1]->children()[0];
  for (const View* label : {&continueLabel, &anotherLabel}) {
    EXPECT_EQ(label->modifier<FontModifier>()->font, Font::system(13, FontWeight::Semibold));
    EXPECT_EQ(label->modifier<FlexibleFrame>(),
              FlexibleFrame::aligned(Alignment::Center).withMaxWidth(kInfinity).withMinHeight(32));
    EXPECT_EQ(label->modifier<ClipShape>(), (ClipShape{RoundedRectangle{50, RoundedCornerStyle::Continuous}}));
  }
  EXPECT_EQ(continueLabel.modifier<ForegroundColor>()->color, colorFromHex("#FFFFFF"));
  EXPECT_EQ(continueLabel.modifier<Background>()->style,
            ShapeStyle(LinearGradient{{colorFromHex("#CF1366"), colorFromHex("#D54B86")}, UnitPoint::Top,
                                      UnitPoint::Bottom}));
  EXPECT_EQ(anotherLabel.modifier<ForegroundColor>()->color, colorFromHex("#ffffff").withOpacity(0.7));
  EXPECT_EQ(anotherLabel.modifier<Background>()->style, ShapeStyle(colorFromHex("#ffffff").withOpacity(0.2)));
}

// The row appears only when both continueButton and startAnotherStoryButton exist. Removing either
// empties it, whatever timeIsOver is.
TEST_F(ComponentsTest, buttonsRowNeedsBothButtons) {
  ActivityState state = typicalState();
  EXPECT_FALSE(buttonsRow(state, false).isEmpty());
  state.startAnotherStoryButton.reset();
  EXPECT_TRUE(buttonsRow(state, false).isEmpty());
  state = typicalState();
  state.continueButton.reset();
  EXPECT_TRUE(buttonsRow(state, true).isEmpty());
}

// The label is shown even though a finish label "Finish" is supplied. The text is black on a green
// top-to-bottom gradient.
TEST_F(ComponentsTest, unlockedButtonIsGreenAndNeverShowsItsFinishLabel) {
  const View view = UnlockedButtonView{Button{"Finish", "Read now", "tessaly://read"}}.body();
  ASSERT_TRUE(view.as<Link>());
  const View& label = view.children()[0];
  EXPECT_EQ(label.displayedText(), "Read now");
  EXPECT_EQ(label.modifier<ForegroundColor>()->color, colorFromHex("#000000"));
  EXPECT_EQ(label.modifier<Background>()->style,
            ShapeStyle(LinearGradient{{colorFromHex("#1B985E"), colorFromHex("#21D07E")}, UnitPoint::Top,
                                      UnitPoint::Bottom}));
  // The top padding sits inside the link, after the clip.
  EXPECT_TRUE(std::holds_alternative<ClipShape>(label.modifiers[label.modifiers.size() - 2]));
  EXPECT_EQ(label.modifiers.back(), Modifier(Padding{8, std::nullopt, std::nullopt, std::nullopt}));

  // An unparseable link yields an empty view instead of a dead button.
  EXPECT_TRUE((UnlockedButtonView{Button{std::nullopt, "Read now", "https://bad host/"}}.body().isEmpty()));
}

}  // namespace
}  // namespace tickerlet
