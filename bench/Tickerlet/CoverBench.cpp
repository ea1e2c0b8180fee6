// What a large cover costs the extension: its lock-screen render with a
// 4000 x 3000 JPEG or PNG cover, the whole decode of that same file, and the
// render with no cover at all. The Tickerlet program's peak memory for each
// (one real run of the program, its maximum resident set, through
// /usr/bin/time) shows as the counter peak_rss_kB.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "Tickerlet/RenderClock.h"
#include "Tickerlet/SharedImage.h"
#include "Tickerlet/TessalyWidgetLiveActivity.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/image/ImageLoader.h"
#include "platform/testing/ImageWriters.h"

extern char** environ;

namespace {

constexpr std::int64_t kNowMs = 1'700'000'000'000;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

enum class Cover { Jpeg, Png, None };

const char* fileName(Cover cover) {
  switch (cover) {
    case Cover::Jpeg: return "large.jpg";
    case Cover::Png: return "large.png";
    case Cover::None: return "missing.jpg";
  }
  return "";
}

// Made once per run: the PNG takes a while to compress.
const std::string& coverBytes(Cover cover) {
  static const std::string jpeg = platform::testing::jpegFile(platform::testing::photoLike(kWidth, kHeight));
  static const std::string png =
      platform::testing::pngFile(platform::testing::photoLike(kWidth, kHeight), platform::testing::PngOptions{.fast = true});
  static const std::string none;
  return cover == Cover::Jpeg ? jpeg : cover == Cover::Png ? png : none;
}

std::string stateData(Cover cover) {
  nlohmann::json state = {
      {"type", "countdown"},
      {"series",
       {{"title", "The Tide Keeper"}, {"cover", fileName(cover)}, {"nextReleaseTs", kNowMs + 5'400'000},
        {"episodeId", 12}, {"seriesId", "s-42"}, {"currentEpisodeId", 11}}},
      {"continueButton", {{"label", "Continue"}, {"link", "tessaly://series/42/continue"}}},
      {"startAnotherStoryButton", {{"label", "Start another"}, {"link", "https://tessaly.example/browse"}}},
      {"translation",
       {{"chapter_id", "Chapter 12"}, {"next_chapter_in", "Next chapter in"}, {"unlocked", "Unlocked"},
        {"unlocks_in", "Unlocks in"}, {"next_chapter", "Next chapter"}, {"read", "Read"}}},
      {"createdAt", kNowMs - 10'000},
      {"forceUnlocked", false}};
  return state.dump();
}

// A fresh sandbox whose app-group container holds the cover.
struct Sandbox {
  explicit Sandbox(Cover cover) {
    root = platform::Sandbox::makeTemporaryRoot();
    platform::Sandbox::setRoot(root);
    container = platform::Sandbox::appGroupContainer(tickerlet::kAppGroupIdentifier);
    std::filesystem::create_directories(container);
    if (cover != Cover::None) platform::FileManager::writeAtomically(container / fileName(cover), coverBytes(cover));
  }
  ~Sandbox() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
  std::filesystem::path container;
};

using Context = tickerlet::TessalyWidgetLiveActivity::Context;

// One run of the Tickerlet program over the sandbox; its peak resident set
// in kB, or -1 when it did not run to a clean exit. Measured by
// /usr/bin/time: a child spawned straight from this (large) process would
// count this process's pages in its own peak.
long programPeakKb(const Sandbox& sandbox, Cover cover) {
  const auto input = sandbox.root / "content-state.json";
  const auto report = sandbox.root / "peak-rss";
  std::ofstream(input) << nlohmann::json{{"data", stateData(cover)}}.dump();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string time = "/usr/bin/time";
  const std::string reportPath = report.string();
  const std::string program = TICKERLET_PROGRAM;
  const std::string root = sandbox.root.string();
  const std::string now = std::to_string(kNowMs);
  std::vector<const char*> args = {time.c_str(), "-f", "%M", "-o", reportPath.c_str(), program.c_str(), "--sandbox",
                                   root.c_str(), "--surface", "lockScreen", "--now", now.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, time.c_str(), &actions, nullptr, const_cast<char* const*>(args.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  long peakKb = -1;
  std::ifstream(report) >> peakKb;
  return peakKb;
}

void BM_LockScreenRender(benchmark::State& state, Cover cover) {
  Sandbox sandbox(cover);
  tickerlet::ScopedRenderTime time(kNowMs);
  const Context context{tickerlet::WidgetAttributes{}, tickerlet::WidgetAttributes::ContentState{stateData(cover)}, false};
  for (auto _ : state) benchmark::DoNotOptimize(tickerlet::TessalyWidgetLiveActivity::lockScreenContent(context));
  state.counters["peak_rss_kB"] = static_cast<double>(programPeakKb(sandbox, cover));
}

void BM_FullDecode(benchmark::State& state, Cover cover) {
  Sandbox sandbox(cover);
  const auto path = sandbox.container / fileName(cover);
  for (auto _ : state) {
    auto image = platform::loadImageFile(path, platform::kFullSize);
    if (!image) state.SkipWithError("the cover does not decode");
    benchmark::DoNotOptimize(image);
  }
}

BENCHMARK_CAPTURE(BM_LockScreenRender, jpeg_cover_4000x3000, Cover::Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullDecode, jpeg_4000x3000, Cover::Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LockScreenRender, png_cover_4000x3000, Cover::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullDecode, png_4000x3000, Cover::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LockScreenRender, no_cover, Cover::None)->Unit(benchmark::kMillisecond);

}  // namespace
