#include "TestSupport.h"

#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "Tickerlet/SharedImage.h"

namespace tickerlet::fixtures {

ActivityState typicalState() {
  ActivityState state;
  state.type = ActivityType::countdown;
  state.series.title = "The Tide Keeper";
  state.series.cover = "tide.png";
  state.series.nextReleaseTs = kNowMs + 90 * 60 * 1000;
  state.series.episodeId = 12;
  state.series.seriesId = "s-42";
  state.continueButton = ActivityState::ButtonEntry{"Claim", "Continue", "tessaly://series/42/continue"};
  state.unlockedButton = ActivityState::ButtonEntry{std::nullopt, "Read now", "tessaly://series/42/read"};
  state.startAnotherStoryButton = ActivityState::ButtonEntry{"Browse", "Start another", "https://tessaly.example/browse"};
  state.translation = {"Chapter 12", "Next chapter in", "Unlocked", "Unlocks in", "Next chapter", "Read"};
  return state;
}

ActivityState typicalRewardsState() {
  ActivityState state = typicalState();
  state.type = ActivityType::rewards;
  state.rewardsTranslation =
      ActivityState::RewardsTranslationKeys{"Read 3 chapters", "for free", "until", "Sunday", "Time left", "Time is over"};
  return state;
}

std::string stateText(const ActivityState& state) { return encodeActivityState(state).dump(); }

std::string pngBytes(int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 4), 0x80);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

std::string jpegBytes(int width, int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width * 3), 0x40);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

void SandboxTest::SetUp() {
  root_ = platform::Sandbox::makeTemporaryRoot();
  platform::Sandbox::setRoot(root_);
  std::filesystem::create_directories(container());
}

void SandboxTest::TearDown() {
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path SandboxTest::container() const {
  return platform::Sandbox::appGroupContainer(kAppGroupIdentifier);
}

void SandboxTest::writeCover(const std::string& name, const std::string& bytes) const {
  ASSERT_TRUE(platform::FileManager::writeAtomically(container() / name, bytes));
}

std::vector<std::string> shownTexts(const platform::view::View& tree) {
  std::vector<std::string> texts;
  for (const auto* view : allOf<platform::view::Text>(tree)) texts.push_back(view->displayedText());
  return texts;
}

}  // namespace tickerlet::fixtures
