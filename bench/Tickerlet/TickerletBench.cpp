// Decoding a typical content state and building its presentation, as the
// system asks for it on every redraw. The cover is a real PNG in the
// app-group container, read and decoded on each build as the extension does.
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <png.h>

#include "Tickerlet/RenderClock.h"
#include "Tickerlet/SharedImage.h"
#include "Tickerlet/TessalyWidgetLiveActivity.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/view/ActivityPresentation.h"

namespace {

constexpr std::int64_t kNowMs = 1'700'000'000'000;

std::string typicalData() {
  return R"({"type": "countdown",
    "series": {"title": "The Tide Keeper", "cover": "tide.png", "nextReleaseTs": 1700005400000,
               "episodeId": 12, "seriesId": "s-42", "currentEpisodeId": 11},
    "continueButton": {"label": "Continue", "link": "tessaly://series/42/continue", "finish_label": "Claim"},
    "unlockedButton": {"label": "Read now", "link": "tessaly://series/42/read"},
    "startAnotherStoryButton": {"label": "Start another", "link": "https://tessaly.example/browse"},
    "translation": {"chapter_id": "Chapter 12", "next_chapter_in": "Next chapter in", "unlocked": "Unlocked",
                    "unlocks_in": "Unlocks in", "next_chapter": "Next chapter", "read": "Read"},
    "createdAt": 1699990000000, "forceUnlocked": false})";
}

// A 150 x 240 cover, the size the framework's downloads typically have.
std::string coverPng() {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 150;
  image.height = 240;
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(150 * 240 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 31 % 251);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

struct Sandbox {
  Sandbox() {
    root = platform::Sandbox::makeTemporaryRoot();
    platform::Sandbox::setRoot(root);
    const auto container = platform::Sandbox::appGroupContainer(tickerlet::kAppGroupIdentifier);
    std::filesystem::create_directories(container);
    platform::FileManager::writeAtomically(container / "tide.png", coverPng());
  }
  ~Sandbox() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
};

tickerlet::TessalyWidgetLiveActivity::Context context() {
  return {tickerlet::WidgetAttributes{}, tickerlet::WidgetAttributes::ContentState{typicalData()}, false};
}

void BM_LockScreen(benchmark::State& state) {
  Sandbox sandbox;
  tickerlet::ScopedRenderTime time(kNowMs);
  const auto ctx = context();
  for (auto _ : state) benchmark::DoNotOptimize(tickerlet::TessalyWidgetLiveActivity::lockScreenContent(ctx));
}
BENCHMARK(BM_LockScreen);

void BM_DynamicIsland(benchmark::State& state) {
  Sandbox sandbox;
  tickerlet::ScopedRenderTime time(kNowMs);
  const auto ctx = context();
  for (auto _ : state) benchmark::DoNotOptimize(tickerlet::TessalyWidgetLiveActivity::dynamicIslandContent(ctx));
}
BENCHMARK(BM_DynamicIsland);

// The same with the JSON the program prints, the whole work of one run but start-up.
void BM_LockScreenToJson(benchmark::State& state) {
  Sandbox sandbox;
  tickerlet::ScopedRenderTime time(kNowMs);
  const auto ctx = context();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        platform::view::toJson(platform::view::ActivityPresentation(tickerlet::TessalyWidgetLiveActivity::lockScreenContent(ctx)))
            .dump());
  }
}
BENCHMARK(BM_LockScreenToJson);

// Without a cover file: the logo, so decode and tree building alone.
void BM_LockScreenWithoutCover(benchmark::State& state) {
  platform::Sandbox::setRoot(platform::Sandbox::makeTemporaryRoot());
  tickerlet::ScopedRenderTime time(kNowMs);
  const auto ctx = context();
  for (auto _ : state) benchmark::DoNotOptimize(tickerlet::TessalyWidgetLiveActivity::lockScreenContent(ctx));
  std::filesystem::remove_all(platform::Sandbox::root());
}
BENCHMARK(BM_LockScreenWithoutCover);

void BM_DynamicIslandWithoutCover(benchmark::State& state) {
  platform::Sandbox::setRoot(platform::Sandbox::makeTemporaryRoot());
  tickerlet::ScopedRenderTime time(kNowMs);
  const auto ctx = context();
  for (auto _ : state) benchmark::DoNotOptimize(tickerlet::TessalyWidgetLiveActivity::dynamicIslandContent(ctx));
  std::filesystem::remove_all(platform::Sandbox::root());
}
BENCHMARK(BM_DynamicIslandWithoutCover);

}  // namespace
