// Delivering a batch of finished background cover downloads, end to end:
// the transfer service hands N planted finished tasks (each with a small
// PNG) to the cover session's delegate, which judges and stores every cover,
// records its name and report in the user defaults, and the service forgets
// the tasks. Timed at two sizes in the same run; the printed ratio is the
// cost per cover of the large batch over that of the small one (1 for work
// that grows linearly). Each iteration starts from the same store: the
// earlier iteration's covers, names and tasks are gone.
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "ActivityController/AppGroup.h"
#include "ActivityController/CoverBackgroundSession.h"
#include "ActivityController/PendingCover.h"
#include "ActivityController/StoredCoverNames.h"
#include "bench/BenchmarkRatios.h"
#include "platform/dispatch/AsyncValue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/BackgroundURLSession.h"
#include "tests/support/CoverServer.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;

constexpr int kSmall = 500;
constexpr int kLarge = 4000;

struct Fixture {
  Fixture() {
    platform::MainThread::bindToCurrentThread();
    root = platform::Sandbox::makeTemporaryRoot();
    platform::Sandbox::setRoot(root);
    png = tessaly::testing::pngBytes(16, 16, true);
    fs::create_directories(platform::Sandbox::appGroupContainer(tessaly::appGroupIdentifier()));
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  std::string png;
  int batches = 0;
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

// Counts the completions on the way to the cover session's delegate.
class Counting final : public platform::BackgroundSessionDelegate {
public:
  explicit Counting(int expected) : expected_(expected) {}
  void didFinishDownloading(const platform::BackgroundDownloadTask& task, const fs::path& location) override {
    cover_->didFinishDownloading(task, location);
  }
  void didComplete(const platform::BackgroundDownloadTask& task, const std::optional<platform::Error>& error) override {
    cover_->didComplete(task, error);
    if (++completed_ == expected_) done.set(true);
  }
  void didFinishEvents() override { cover_->didFinishEvents(); }
  platform::AsyncValue<bool> done;

private:
  const std::shared_ptr<tessaly::CoverBackgroundSession> cover_ = tessaly::CoverBackgroundSession::shared().shared_from_this();
  const int expected_;
  std::atomic<int> completed_{0};
};

std::string plant(Fixture& f, int count) {
  const std::string identifier = "bench.delivery." + std::to_string(++f.batches);
  const fs::path folder = platform::Sandbox::backgroundTransfers() / identifier;
  Json tasks = Json::array();
  for (int id = 1; id <= count; ++id) {
    const std::string name = "cover-" + std::to_string(id) + ".png";
    const std::string file = "task-" + std::to_string(id) + ".download";
    platform::FileManager::writeAtomically(folder / file, f.png);
    tasks.push_back({{"id", id},
                     {"url", "https://covers.example.com/series/" + name},
                     {"description", tessaly::PendingCover{name, "launch", "activity-" + std::to_string(id), 1767225600.0}.encode()},
                     {"state", "finished"},
                     {"response", {{"url", "https://covers.example.com/series/" + name}, {"mimeType", "image/png"}, {"status", 200}}},
                     {"file", file}});
  }
  platform::FileManager::writeAtomically(folder / "tasks.json", platform::writeJson(Json{{"tasks", tasks}, {"nextId", count + 1}}));
  return identifier;
}

void clearStore() {
  std::error_code ec;
  const fs::path container = platform::Sandbox::appGroupContainer(tessaly::appGroupIdentifier());
  fs::remove_all(container, ec);
  fs::create_directories(container);
  if (platform::UserDefaults::standard().remove(tessaly::kStoredCoverNamesKey)) std::abort();
}

void deliverFinishedCovers(benchmark::State& state) {
  auto& f = fixture();
  const int count = static_cast<int>(state.range(0));
  tessaly::CoverBackgroundSession::shared();
  for (auto _ : state) {
    clearStore();
    const std::string identifier = plant(f, count);
    auto delegate = std::make_shared<Counting>(count);
    const auto start = std::chrono::steady_clock::now();
    auto session = platform::BackgroundURLSession::make(platform::BackgroundSessionConfiguration::withIdentifier(identifier), delegate);
    platform::MainQueue::shared().runUntilIdle();  // the turn that hands the events over
    delegate->done.wait();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(deliverFinishedCovers)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const std::string small = "deliverFinishedCovers/" + std::to_string(kSmall) + "/iterations:3/manual_time";
  const std::string large = "deliverFinishedCovers/" + std::to_string(kLarge) + "/iterations:3/manual_time";
  return bench::runWithRatios(argc, argv, {{large, small, kLarge, kSmall}});
}
