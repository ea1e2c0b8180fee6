// What a cover costs the extension, against the image's own library called
// directly: the lock-screen render with a photo-like cover of each format
// (the render decodes it to fill the 51 x 81 point frame at three pixels a
// point) beside the library's decode of the same file at the same scale
// and in full, in the same run. Counters: the time of each per iteration,
// their ratios (ratio_same_scale is the render over the library at the
// render's scale), and the Tickerlet program's peak memory for one real run
// over the same cover (its maximum resident set, through /usr/bin/time).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "Tickerlet/RenderClock.h"
#include "Tickerlet/SharedImage.h"
#include "Tickerlet/TessalyWidgetLiveActivity.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/testing/ImageWriters.h"
#include "platform/testing/ReferenceDecoders.h"

extern char** environ;

namespace {

using namespace platform::testing;

constexpr std::int64_t kNowMs = 1'700'000'000'000;

enum class Kind { Jpeg, ProgressiveJpeg, Png, Webp, LosslessWebp, Gif, None };

struct Cover {
  const char* fileName;
  int width;
  int height;
};

Cover coverOf(Kind kind) {
  switch (kind) {
    case Kind::Jpeg: return {"large.jpg", 4000, 3000};
    case Kind::ProgressiveJpeg: return {"progressive.jpg", 2400, 1600};
    case Kind::Png: return {"large.png", 3000, 3000};
    case Kind::Webp: return {"large.webp", 4000, 3000};
    case Kind::LosslessWebp: return {"lossless.webp", 1600, 1600};
    case Kind::Gif: return {"large.gif", 1500, 1500};
    case Kind::None: return {"missing.jpg", 0, 0};
  }
  return {"", 0, 0};
}

std::string makeBytes(Kind kind) {
  const Cover c = coverOf(kind);
  const TestPicture picture = photoLike(c.width, c.height);
  switch (kind) {
    case Kind::Jpeg: return jpegFile(picture);
    case Kind::ProgressiveJpeg: return jpegFile(picture, JpegOptions{.progressive = true});
    case Kind::Png: return pngFile(picture, PngOptions{.fast = true});
    case Kind::Webp: return webpFile(picture, false);
    case Kind::LosslessWebp: return webpFile(picture, true);
    case Kind::Gif: return gifFile(picture, GifOptions{.fullPalette = true});
    case Kind::None: return {};
  }
  return {};
}

// The size the render decodes to: the frame filled at three pixels a point.
struct Fill {
  int width;
  int height;
};
Fill fillOf(const Cover& c) {
  const double scale = std::min(1.0, std::max(153.0 / c.width, 243.0 / c.height));
  return {static_cast<int>(std::lround(c.width * scale)), static_cast<int>(std::lround(c.height * scale))};
}

// The library's own decode of the file, at the render's scale or in full.
std::uint64_t libraryDecode(Kind kind, const std::string& bytes, bool full) {
  const Cover c = coverOf(kind);
  const Fill fill = fillOf(c);
  switch (kind) {
    case Kind::Jpeg:
    case Kind::ProgressiveJpeg:
      return libjpegDecode(bytes, full ? 8 : libjpegScaleFor(c.width, c.height, fill.width, fill.height));
    case Kind::Png: return libpngDecode(bytes);
    case Kind::Webp:
    case Kind::LosslessWebp: return full ? libwebpDecode(bytes) : libwebpDecode(bytes, fill.width, fill.height);
    case Kind::Gif: return giflibDecode(bytes);
    case Kind::None: return 0;
  }
  return 0;
}

std::string stateData(Kind kind) {
  nlohmann::json state = {
      {"type", "countdown"},
      {"series",
       {{"title", "The Tide Keeper"}, {"cover", coverOf(kind).fileName}, {"nextReleaseTs", kNowMs + 5'400'000},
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
  Sandbox(Kind kind, const std::string& bytes) {
    root = platform::Sandbox::makeTemporaryRoot();
    platform::Sandbox::setRoot(root);
    container = platform::Sandbox::appGroupContainer(tickerlet::kAppGroupIdentifier);
    std::filesystem::create_directories(container);
    if (kind != Kind::None) platform::FileManager::writeAtomically(container / coverOf(kind).fileName, bytes);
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
long programPeakKb(const Sandbox& sandbox, Kind kind) {
  const auto input = sandbox.root / "content-state.json";
  const auto report = sandbox.root / "peak-rss";
  std::ofstream(input) << nlohmann::json{{"data", stateData(kind)}}.dump();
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

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CoverRender(benchmark::State& state, Kind kind) {
  const std::string bytes = makeBytes(kind);
  Sandbox sandbox(kind, bytes);
  tickerlet::ScopedRenderTime time(kNowMs);
  const Context context{liveactivity::WidgetAttributes{}, liveactivity::WidgetAttributes::ContentState{stateData(kind)}, false};
  double render = 0, sameScale = 0, full = 0;
  for (auto _ : state) {
    render += secondsOf([&] { benchmark::DoNotOptimize(tickerlet::TessalyWidgetLiveActivity::lockScreenContent(context)); });
    if (kind == Kind::None) continue;
    sameScale += secondsOf([&] { benchmark::DoNotOptimize(libraryDecode(kind, bytes, false)); });
    full += secondsOf([&] { benchmark::DoNotOptimize(libraryDecode(kind, bytes, true)); });
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["render_ms"] = render * 1000 / n;
  if (kind != Kind::None) {
    state.counters["library_same_scale_ms"] = sameScale * 1000 / n;
    state.counters["library_full_ms"] = full * 1000 / n;
    state.counters["ratio_same_scale"] = render / sameScale;
    state.counters["ratio_full"] = render / full;
  }
  state.counters["peak_rss_kB"] = static_cast<double>(programPeakKb(sandbox, kind));
}

BENCHMARK_CAPTURE(BM_CoverRender, jpeg_4000x3000, Kind::Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CoverRender, progressive_jpeg_2400x1600, Kind::ProgressiveJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CoverRender, png_3000x3000, Kind::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CoverRender, webp_4000x3000, Kind::Webp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CoverRender, lossless_webp_1600x1600, Kind::LosslessWebp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CoverRender, gif_1500x1500, Kind::Gif)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CoverRender, no_cover, Kind::None)->Unit(benchmark::kMillisecond);

}  // namespace
