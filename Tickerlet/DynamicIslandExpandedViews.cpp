/*
 * Builds the island's four expanded presentations from an activity state. The chapter forms put
 * the island book info beside a countdown or unlocked column, with a button row below.
 * topAlignedColumn stacks these with only a trailing spacer, so they sit at the top. The rewards
 * forms put the rewards book info beside a fitted logo. The running rewards form centres its
 * column between two spacers in at least 100 points, while the time-over form is top-aligned.
 */
#include "Tickerlet/DynamicIslandExpandedViews.h"

#include <string>
#include <utility>
#include <vector>

#include "Tickerlet/BookInfoRewardsView.h"
#include "Tickerlet/ButtonsView.h"
#include "Tickerlet/CountdownView.h"
#include "Tickerlet/CountdownViewUnlocked.h"
#include "Tickerlet/DynamicIslandExpandedBookInfoView.h"
#include "Tickerlet/TessalyLogo.h"
#include "Tickerlet/UnlockedButtonView.h"

namespace tickerlet {

using namespace platform::view;

namespace {

// Content kept at the top of the region by a trailing spacer alone.
View topAlignedColumn(std::vector<View> row, View button, std::string name) {
  // Spacing 0 keeps the button directly under the row, and only the final spacer absorbs extra
  // height.
  return View::vstack(HorizontalAlignment::Center, 0,
                      {View::hstack(VerticalAlignment::Top, std::nullopt, std::move(row)), std::move(button),
                       View::spacer()})
      .named(std::move(name));
}

View chapterColumn(const ActivityState& data, View countdown, View button, std::string name) {
  std::vector<View> row;
  // BookInfo::forState gets 13 here, where the lock screen passes 15.
  row.push_back(DynamicIslandExpandedBookInfoView{BookInfo::forState(data, 13)}.body());
  row.push_back(std::move(countdown));
  return topAlignedColumn(std::move(row), std::move(button), std::move(name));
}

std::vector<View> rewardsRow(const ActivityState& data, bool timeIsOver) {
  std::vector<View> row;
  row.push_back(BookInfoRewardsView::forState(data, timeIsOver, /*isExpandedView=*/true).body());
  // Lifted like the cover, and fitted where the lock screen fills.
  row.push_back(logoImage()
                    .resizable()
                    .aspectRatio(std::nullopt, ContentMode::Fit)
                    .frame(20, 22, Alignment::Center)
                    .padding(Edge::Top, -15));
  return row;
}

}  // namespace

View DynamicIslandExpandedView::body() const {
  return chapterColumn(data, CountdownView::forState(data, 4).body(), buttonsRow(data, /*timeIsOver=*/false),
                       "DynamicIslandExpandedView");
}

View DynamicIslandExpandedUnlocked::body() const {
  return chapterColumn(data, CountdownViewUnlocked::forState(data, 4).body(), unlockedButtonRow(data),
                       "DynamicIslandExpandedUnlocked");
}

View RewardsDynamicIslandExpandedView::body() const {
  // Spacing 4 and the leading spacer centre the content vertically, as on the lock screen, but
  // with 8 points of side padding and no background.
  return View::vstack(HorizontalAlignment::Center, 4,
                      {View::spacer(),
                       View::hstack(VerticalAlignment::Top, std::nullopt, rewardsRow(data, /*timeIsOver=*/false)),
                       buttonsRow(data, /*timeIsOver=*/false), View::spacer()})
      .padding(EdgeSet::horizontal(), 8)
      .frame(FlexibleFrame::aligned(Alignment::Leading).withMaxWidth(kInfinity).withMinHeight(100))
      .named("RewardsDynamicIslandExpandedView");
}

View RewardsDynamicIslandExpandedTimeIsOverView::body() const {
  // No leading spacer and no minimum height, unlike the running form.
  View column = topAlignedColumn(rewardsRow(data, /*timeIsOver=*/true), buttonsRow(data, /*timeIsOver=*/true),
                                 "RewardsDynamicIslandExpandedTimeIsOverView");
  // Only side padding is added here; no frame is applied.
  return std::move(column).padding(EdgeSet::horizontal(), 8);
}

}  // namespace tickerlet
