/*
 * Builds the four lock-screen presentations. Each one assembles a top-aligned row and a button row
 * and hands them to lockScreenFrame, which centres them, pads the sides and sets the dark
 * background. The chapter forms pair the book info with a countdown or unlocked column. The
 * rewards forms share rewardsFrame, differing only in timeIsOver.
 */
#include "Tickerlet/LockScreenViews.h"

#include <string>
#include <utility>
#include <vector>

#include "Tickerlet/BookInfoRewardsView.h"
#include "Tickerlet/BookInfoView.h"
#include "Tickerlet/ButtonsView.h"
#include "Tickerlet/ColorFromHex.h"
#include "Tickerlet/CountdownView.h"
#include "Tickerlet/CountdownViewUnlocked.h"
#include "Tickerlet/TessalyLogo.h"
#include "Tickerlet/UnlockedButtonView.h"

namespace tickerlet {

using namespace platform::view;

namespace {

View lockScreenFrame(std::vector<View> row, View button, std::string name) {
  // The two spacers split any height beyond the content, so the content is vertically centred
  // within the minimum height of 100.
  return View::vstack(HorizontalAlignment::Center, 4,
                      {View::spacer(), View::hstack(VerticalAlignment::Top, std::nullopt, std::move(row)),
                       std::move(button), View::spacer()})
      .padding(EdgeSet::horizontal(), 11)
      .frame(FlexibleFrame::aligned(Alignment::Leading).withMaxWidth(kInfinity).withMinHeight(100))
      .background(colorFromHex("#1B1B1C"), EdgeSet::all())
      .named(std::move(name));
}

// Fills its frame and is not clipped, unlike the island's fitted logo.
View lockScreenLogo() {
  return logoImage().resizable().aspectRatio(std::nullopt, ContentMode::Fill).frame(20, 22, Alignment::Center);
}

View rewardsFrame(const ActivityState& data, bool timeIsOver, std::string name) {
  std::vector<View> row;
  row.push_back(BookInfoRewardsView::forState(data, timeIsOver, /*isExpandedView=*/false).body());
  row.push_back(lockScreenLogo());
  return lockScreenFrame(std::move(row), buttonsRow(data, timeIsOver), std::move(name));
}

}  // namespace

View LockScreenView::body() const {
  std::vector<View> row;
  // Here the book info gets 15 and the countdown a top padding of 12, against 13 and 4 in the
  // island.
  row.push_back(BookInfoView{BookInfo::forState(data, 15)}.body());
  row.push_back(CountdownView::forState(data, 12).body());
  return lockScreenFrame(std::move(row), buttonsRow(data, /*timeIsOver=*/false), "LockScreenView");
}

View LockScreenViewUnlocked::body() const {
  std::vector<View> row;
  row.push_back(BookInfoView{BookInfo::forState(data, 15)}.body());
  row.push_back(CountdownViewUnlocked::forState(data, 12).body());
  // The unlocked form swaps the buttons row for the single unlocked button row.
  return lockScreenFrame(std::move(row), unlockedButtonRow(data), "LockScreenViewUnlocked");
}

View LockScreenRewardsView::body() const { return rewardsFrame(data, /*timeIsOver=*/false, "LockScreenRewardsView"); }

View LockScreenRewardsTimeIsOverView::body() const {
  return rewardsFrame(data, /*timeIsOver=*/true, "LockScreenRewardsTimeIsOverView");
}

}  // namespace tickerlet
