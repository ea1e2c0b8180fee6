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

enum class Cover { InContainer, Missing };

// A fresh sandbox; with Cover::InContainer the app-group container holds the cover.
struct Sandbox {
  explicit Sandbox(Cover cover) {
    root = platform::Sandbox::makeTemporaryRoot();
    platform::Sandbox::setRoot(root);
    if (cover == Cover::Missing) return;
    const auto container = platform::Sandbox::appGroupContainer(tickerlet::kAppGroupIdentifier);
    std::filesystem::create_directories(container);
    platform::FileManager::writeAtomically(container / "tide.png", coverPng());
  }
  ~Sandbox() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
};

using Context = tickerlet::TessalyWidgetLiveActivity::Context;

// Decode plus building of one presentation, per iteration.
template <class Build>
void renderLoop(benchmark::State& state, Cover cover, Build build) {
  Sandbox sandbox(cover);
  tickerlet::ScopedRenderTime time(kNowMs);
  const Context context{tickerlet::WidgetAttributes{}, tickerlet::WidgetAttributes::ContentState{typicalData()}, false};
  for (auto _ : state) benchmark::DoNotOptimize(build(context));
}

platform::view::View lockScreen(const Context& c) { return tickerlet::TessalyWidgetLiveActivity::lockScreenContent(c); }
platform::view::DynamicIsland island(const Context& c) {
  return tickerlet::TessalyWidgetLiveActivity::dynamicIslandContent(c);
}
// What one run of the program does after start-up: the tree and its JSON line.
std::string lockScreenJson(const Context& c) {
  return platform::view::toJson(platform::view::ActivityPresentation(lockScreen(c))).dump();
}

void BM_LockScreen(benchmark::State& state) { renderLoop(state, Cover::InContainer, lockScreen); }
void BM_DynamicIsland(benchmark::State& state) { renderLoop(state, Cover::InContainer, island); }
void BM_LockScreenToJson(benchmark::State& state) { renderLoop(state, Cover::InContainer, lockScreenJson); }
// Without a cover file the logo shows: decoding and tree building alone.
void BM_LockScreenWithoutCover(benchmark::State& state) { renderLoop(state, Cover::Missing, lockScreen); }
void BM_DynamicIslandWithoutCover(benchmark::State& state) { renderLoop(state, Cover::Missing, island); }

BENCHMARK(BM_LockScreen);
BENCHMARK(BM_DynamicIsland);
BENCHMARK(BM_LockScreenToJson);
BENCHMARK(BM_LockScreenWithoutCover);
BENCHMARK(BM_DynamicIslandWithoutCover);

}  // namespace
