// The cover pipeline's costs: a 5 MB cover downloaded from a loopback server
// by the platform's download task against the curl program fetching the same
// URL, and the image check on a 4000 x 3000 JPEG and PNG against a full
// decode of the same file.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>

#include "tests/support/CoverServer.h"
#include "ActivityController/CoverStore.h"
#include "platform/dispatch/AsyncValue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/image/ImageLoader.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDownloadTask.h"

extern char** environ;

namespace {

using tessaly::testing::CoverServer;

struct Fixture {
  Fixture() {
    platform::MainThread::bindToCurrentThread();
    root = platform::Sandbox::makeTemporaryRoot();
    platform::Sandbox::setRoot(root);
    big = tessaly::testing::pngBytes(1300, 1000, true);  // about 5 MB, incompressible
    server.reply("/big/cover.png", big);
    jpegFile = root / "large.jpg";
    pngFile = root / "large.png";
    platform::FileManager::writeAtomically(jpegFile, tessaly::testing::jpegBytes(4000, 3000));
    platform::FileManager::writeAtomically(pngFile, tessaly::testing::pngBytes(4000, 3000));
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
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

void platformDownload(benchmark::State& state) {
  auto& f = fixture();
  auto session = platform::URLSession::make(platform::URLSessionConfiguration{});
  const auto url = *platform::URL::parse(f.server.url("/big/cover.png"));
  for (auto _ : state) {
    platform::AsyncValue<std::int64_t> size;
    auto task = platform::URLSessionDownloadTask::make(
        session, platform::URLRequest(url),
        [size](std::optional<std::filesystem::path> location, std::optional<platform::URLResponse>,
               std::optional<platform::Error>) {
          auto attributes = location ? platform::FileManager::attributes(*location) : std::nullopt;
          size.set(attributes ? static_cast<std::int64_t>(attributes->size) : -1);
        });
    task->resume();
    if (size.wait() != static_cast<std::int64_t>(f.big.size())) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.big.size()));
}
BENCHMARK(platformDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void curlProgram(benchmark::State& state) {
  auto& f = fixture();
  std::string url = f.server.url("/big/cover.png");
  std::string out = (f.root / "curl.out").string();
  std::string curl = "/usr/bin/curl", silent = "-s", flag = "-o";
  char* argv[] = {curl.data(), silent.data(), flag.data(), out.data(), url.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
        status != 0) {
      state.SkipWithError("curl failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.big.size()));
}
BENCHMARK(curlProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

void imageCheck(benchmark::State& state, bool jpeg) {
  const auto& file = jpeg ? fixture().jpegFile : fixture().pngFile;
  for (auto _ : state) benchmark::DoNotOptimize(tessaly::CoverStore::isDecodableImage(file));
}
void fullDecode(benchmark::State& state, bool jpeg) {
  const auto& file = jpeg ? fixture().jpegFile : fixture().pngFile;
  for (auto _ : state) benchmark::DoNotOptimize(platform::loadImageFile(file, platform::kFullSize));
}
BENCHMARK_CAPTURE(imageCheck, jpeg4000x3000, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullDecode, jpeg4000x3000, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(imageCheck, png4000x3000, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullDecode, png4000x3000, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
