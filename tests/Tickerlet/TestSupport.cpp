/*
 * Implements the fixtures the Tickerlet tests share: canned activity states, solid-colour image
 * bytes, the sandboxed container each SandboxTest works in, and shownTexts. SetUp points the
 * platform sandbox at a fresh temporary root and creates the app group container, so writeCover
 * and SharedImage resolve to the same folder. TearDown deletes the whole root. typicalRewardsState
 * starts from typicalState, so both share series, buttons and translation.
 */
#include "TestSupport.h"

#include <cstdio>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/testing/ImageWriters.h"
#include "Tickerlet/SharedImage.h"

namespace tickerlet::fixtures {

ActivityState typicalState() {
  ActivityState state;
  state.type = ActivityType::countdown;
  state.series.title = "The Tide Keeper";
  state.series.cover = "tide.png";
  // 90 minutes after kNowMs, that is 5,400,000 ms or 5400 seconds of countdown.
  state.series.nextReleaseTs = kNowMs + 90 * 60 * 1000;
  state.series.episodeId = 12;
  state.series.seriesId = "s-42";
  // The first field is the finish label that time-is-over shows and the second the running label;
  // the unlocked entry has no finish label.
  state.continueButton = ActivityState::ButtonEntry{"Claim", "Continue", "tessaly://series/42/continue"};
  state.unlockedButton = ActivityState::ButtonEntry{std::nullopt, "Read now", "tessaly://series/42/read"};
  state.startAnotherStoryButton = ActivityState::ButtonEntry{"Browse", "Start another", "https://tessaly.example/browse"};
  state.translation = {"Chapter 12", "Next chapter in", "Unlocked", "Unlocks in", "Next chapter", "Read"};
  return state;
}

ActivityState typicalRewardsState() {
  ActivityState state = typicalState();
  state.type = ActivityType::rewards;
  // The six texts feed the four headline runs, then the live and the time-is-over countdown
  // titles.
  state.rewardsTranslation =
      ActivityState::RewardsTranslationKeys{"Read 3 chapters", "for free", "until", "Sunday", "Time left", "Time is over"};
  return state;
}

std::string stateText(const ActivityState& state) { return encodeActivityState(state).dump(); }

std::string pngBytes(int width, int height) {
  return platform::testing::pngFile(platform::testing::solid(width, height, {0x80, 0x80, 0x80, 0x80}));
}

std::string jpegBytes(int width, int height) {
  return platform::testing::jpegFile(platform::testing::solid(width, height, {0x40, 0x40, 0x40, 0xFF}));
}

void SandboxTest::SetUp() {
  root_ = platform::Sandbox::makeTemporaryRoot();
  platform::Sandbox::setRoot(root_);
  std::filesystem::create_directories(container());
}

void SandboxTest::TearDown() {
  std::error_code ec;
  // The error_code overload keeps teardown from throwing when removal fails.
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path SandboxTest::container() const {
  return platform::Sandbox::appGroupContainer(kAppGroupIdentifier);
}

// The name may hold a subfolder such as sub/inner.png, whose folder the caller must create first.
void SandboxTest::writeCover(const std::string& name, const std::string& bytes) const {
  ASSERT_TRUE(platform::FileManager::writeAtomically(container() / name, bytes));
}

std::vector<std::string> shownTexts(const platform::view::View& tree) {
  std::vector<std::string> texts;
  // Texts come in the order allOf walks the tree, which some tests compare directly.
  for (const auto* view : allOf<platform::view::Text>(tree)) texts.push_back(view->displayedText());
  return texts;
}

}  // namespace tickerlet::fixtures
