// Decoding a typical content state and building its presentation, as the
// system asks for it on every redraw. The cover is a real PNG in the
// app-group container, read and decoded on each build as the extension does.
// Without a cover, the whole extension program runs in process, from its
// input to its output line, against nlohmann's own parse of that input (the
// content state and the activity state inside it).
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include "Tickerlet/RenderClock.h"
#include "Tickerlet/SharedImage.h"
#include "Tickerlet/TessalyWidgetBundle.h"
#include "Tickerlet/TessalyWidgetLiveActivity.h"
#include "bench/BenchmarkRatios.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/view/ActivityPresentation.h"
#include "platform/view/ViewJsonText.h"
#include "platform/view/WidgetExtensionMain.h"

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
  const Context context{liveactivity::WidgetAttributes{}, liveactivity::WidgetAttributes::ContentState{typicalData()}, false};
  for (auto _ : state) benchmark::DoNotOptimize(build(context));
}

platform::view::View lockScreen(const Context& c) { return tickerlet::TessalyWidgetLiveActivity::lockScreenContent(c); }
platform::view::DynamicIsland island(const Context& c) {
  return tickerlet::TessalyWidgetLiveActivity::dynamicIslandContent(c);
}
// The tree and its JSON line, as the program writes it.
std::string lockScreenJson(const Context& c) {
  return platform::view::jsonText(platform::view::ActivityPresentation(lockScreen(c)));
}

void BM_LockScreen(benchmark::State& state) { renderLoop(state, Cover::InContainer, lockScreen); }
void BM_DynamicIsland(benchmark::State& state) { renderLoop(state, Cover::InContainer, island); }
void BM_LockScreenToJson(benchmark::State& state) { renderLoop(state, Cover::InContainer, lockScreenJson); }

// What the system hands the program on standard input.
std::string programInput() { return liveactivity::WidgetAttributes::ContentState{typicalData()}.encode().dump(); }

// One run of the whole program, as the system starts it for one surface:
// options, input, decoding, the tree and the output line. Not inlined, so
// that callgrind can count one run (--toggle-collect='*runProgram*').
[[gnu::noinline]] std::size_t runProgram(const tickerlet::TessalyWidgetBundle& bundle, int argc, const char* const* argv,
                                         const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  if (platform::view::runWidgetExtension(bundle, argc, argv, in, out, err) != 0) return 0;
  return out.str().size();
}

// The reference: the library's own parse of the same input, outer and inner
// text (--toggle-collect='*nlohmannParse*').
[[gnu::noinline]] std::size_t nlohmannParse(const std::string& input) {
  const auto outer = nlohmann::json::parse(input);
  const auto inner = nlohmann::json::parse(outer.at("data").get_ref<const std::string&>());
  return inner.size();
}

// The cover is missing, so the logo shows.
void programLoop(benchmark::State& state, const char* surface) {
  Sandbox sandbox(Cover::Missing);
  const std::string input = programInput();
  const std::string root = sandbox.root.string();
  const std::string now = std::to_string(kNowMs);
  const char* argv[] = {"Tickerlet", "--sandbox", root.c_str(), "--surface", surface, "--now", now.c_str()};
  const tickerlet::TessalyWidgetBundle bundle;
  for (auto _ : state) {
    const std::size_t written = runProgram(bundle, std::size(argv), argv, input);
    if (written == 0) {
      state.SkipWithError("the program refused its input");
      break;
    }
    benchmark::DoNotOptimize(written);
  }
}

void BM_LockScreenWithoutCover(benchmark::State& state) { programLoop(state, "lockScreen"); }
void BM_DynamicIslandWithoutCover(benchmark::State& state) { programLoop(state, "dynamicIsland"); }

void BM_NlohmannParseOfTheInput(benchmark::State& state) {
  const std::string input = programInput();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmannParse(input));
}

BENCHMARK(BM_LockScreen);
BENCHMARK(BM_DynamicIsland);
BENCHMARK(BM_LockScreenToJson);
BENCHMARK(BM_LockScreenWithoutCover);
BENCHMARK(BM_DynamicIslandWithoutCover);
BENCHMARK(BM_NlohmannParseOfTheInput);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"BM_LockScreenWithoutCover", "BM_NlohmannParseOfTheInput"},
                               {"BM_DynamicIslandWithoutCover", "BM_NlohmannParseOfTheInput"}});
}
