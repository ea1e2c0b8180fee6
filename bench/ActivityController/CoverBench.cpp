// The cover pipeline's costs: a 5 MB cover downloaded from a loopback server
// by the platform's download task against the curl program fetching the same
// URL, and the image check on a photo-like 4000 x 3000 JPEG and 3000 x 3000
// PNG against the format's library called directly on the same bytes, at
// the check's scale (the cover's size, as the extension decodes it: JPEG at
// 1/8, PNG's rows) and in full, in the same run; the counters give each time
// and the ratios.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "tests/support/CoverServer.h"
#include "ActivityController/CoverStore.h"
#include "platform/dispatch/AsyncValue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDownloadTask.h"
#include "platform/testing/ImageWriters.h"
#include "platform/testing/ReferenceDecoders.h"

// Declared so that posix_spawn can hand this process's environment to the curl child.
extern char** environ;

namespace {

using tessaly::testing::CoverServer;

// Setup shared by every benchmark here: a temporary sandbox root, a loopback server serving the
// large PNG, and the JPEG and PNG test images kept both on disk and in memory.
struct Fixture {
  Fixture() {
    // The calling thread becomes the platform's main thread before any sandbox, server or file
    // work starts.
    platform::MainThread::bindToCurrentThread();
    root = platform::Sandbox::makeTemporaryRoot();
    platform::Sandbox::setRoot(root);
    big = tessaly::testing::pngBytes(1300, 1000, true);  // about 5 MB, incompressible
    server.reply("/big/cover.png", big);
    jpegFile = root / "large.jpg";
    pngFile = root / "large.png";
    // The file is read by the check and the in-memory bytes by the reference decoders, so both
    // sides decode the same image.
    jpeg = platform::testing::jpegFile(platform::testing::photoLike(4000, 3000));
    png = platform::testing::pngFile(platform::testing::photoLike(3000, 3000), platform::testing::PngOptions{.fast = true});
    platform::FileManager::writeAtomically(jpegFile, jpeg);
    platform::FileManager::writeAtomically(pngFile, png);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  std::filesystem::path root;
  CoverServer server;
  std::string big;
  std::filesystem::path jpegFile;
  std::filesystem::path pngFile;
  std::string jpeg;
  std::string png;
};

Fixture& fixture() {
  // Built on first use and never deleted, so one fixture lives for the whole run and its setup
  // cost falls outside every timed loop.
  static Fixture* f = new Fixture;
  return *f;
}

void platformDownload(benchmark::State& state) {
  auto& f = fixture();
  // One session serves every iteration, so only the request and download are timed, not session
  // creation.
  auto session = platform::URLSession::make(platform::URLSessionConfiguration{});
  const auto url = *platform::URL::parse(f.server.url("/big/cover.png"));
  for (auto _ : state) {
    // The completion handler sets this and the loop waits on it, so each iteration times one whole
    // download, completion included.
    platform::AsyncValue<std::int64_t> size;
    auto task = platform::URLSessionDownloadTask::make(
        session, platform::URLRequest(url),
        [size](std::optional<std::filesystem::path> location, std::optional<platform::URLResponse>,
               std::optional<platform::Error>) {
          // A missing location or unreadable attributes yields -1, which never equals the served
          // size, so the check below reports the failure.
          auto attributes = location ? platform::FileManager::attributes(*location) : std::nullopt;
          size.set(attributes ? static_cast<std::int64_t>(attributes->size) : -1);
        });
    task->resume();
    // Success means the downloaded file holds exactly as many bytes as the server served.
    if (size.wait() != static_cast<std::int64_t>(f.big.size())) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.big.size()));
}
// Real time is used because the transfer runs off this thread; CPU time of the benchmark thread
// would miss it.
BENCHMARK(platformDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void curlProgram(benchmark::State& state) {
  auto& f = fixture();
  std::string url = f.server.url("/big/cover.png");
  std::string out = (f.root / "curl.out").string();
  std::string curl = "/usr/bin/curl", silent = "-s", flag = "-o";
  // The strings give writable char buffers for posix_spawn's argv, built once outside the loop;
  // the process runs as curl -s -o <out> <url>.
  char* argv[] = {curl.data(), silent.data(), flag.data(), out.data(), url.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    // A failed spawn, a wait that does not return this child, or any nonzero status (an exit code
    // or a signal) marks the run as failed.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
        status != 0) {
      state.SkipWithError("curl failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.big.size()));
}
BENCHMARK(curlProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The check reads the file itself; the library gets the bytes in memory.
void imageCheck(benchmark::State& state, bool jpeg) {
  const auto& f = fixture();
  const auto& file = jpeg ? f.jpegFile : f.pngFile;
  const std::string& bytes = jpeg ? f.jpeg : f.png;
  // All three phases run in each iteration, so the benchmark's own time is their sum; these totals
  // split it into per-phase counters.
  double check = 0, sameScale = 0, full = 0;
  for (auto _ : state) {
    check += secondsOf([&] {
      if (!tessaly::CoverStore::isDecodableImage(file)) state.SkipWithError("the check refused the file");
    });
    sameScale += secondsOf([&] {
      // For PNG both library calls are the same full decode, so its two library counters differ
      // only by noise.
      benchmark::DoNotOptimize(jpeg ? platform::testing::libjpegDecode(bytes, 1) : platform::testing::libpngDecode(bytes));
    });
    full += secondsOf([&] {
      benchmark::DoNotOptimize(jpeg ? platform::testing::libjpegDecode(bytes, 8) : platform::testing::libpngDecode(bytes));
    });
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["check_ms"] = check * 1000 / n;
  state.counters["library_same_scale_ms"] = sameScale * 1000 / n;
  state.counters["library_full_ms"] = full * 1000 / n;
  // A ratio above 1 means the check is slower; for example check 0.6 s and same-scale 0.3 s over
  // 50 iterations give check_ms 12, library_same_scale_ms 6 and ratio_same_scale 2.0.
  state.counters["ratio_same_scale"] = check / sameScale;
  state.counters["ratio_full"] = check / full;
}
BENCHMARK_CAPTURE(imageCheck, jpeg_4000x3000, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(imageCheck, png_3000x3000, false)->Unit(benchmark::kMillisecond);

}  // namespace

// The plain main suffices here because the comparisons are the counters above; the download pair
// is compared by reading the table.
BENCHMARK_MAIN();
