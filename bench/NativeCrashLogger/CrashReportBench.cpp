// The crash-time cost of a report: building the event for a signal with 200
// breadcrumbs into the prepared buffer and writing it (open, write, fsync,
// rename). Also what each breadcrumb costs the calling thread ("addBreadcrumb"
// at 200 held: append, trim, new crash context, atomic save), next to the
// floor of that save: writing the same bytes to a new file and renaming it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/crash/CallStack.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/modulehost/JavaScriptHandle.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"

namespace {

using platform::Json;

struct Launch {
  Launch() {
    platform::Clock::installManual(1'767'225'600'000);
    platform::Sandbox::setRoot(platform::Sandbox::makeTemporaryRoot());
    module = std::make_shared<tessaly::NativeCrashLoggerModule>();
    host->registerModule(module);
    for (int i = 0; i < 200; ++i) {
      js.call("NativeCrashLogger.addBreadcrumb",
              Json::array({{{"screen", "chapter"}, {"seriesId", "series-" + std::to_string(i)}, {"index", i}}}));
    }
    platform::prepareSignalSafeCallStack();
  }
  std::shared_ptr<platform::ModuleHost> host = platform::ModuleHost::make();
  platform::JavaScriptHandle js{host};
  std::shared_ptr<tessaly::NativeCrashLoggerModule> module;
};

Launch& launch() {
  static Launch* l = new Launch;
  return *l;
}

void BM_WriteSignalReportWith200Breadcrumbs(benchmark::State& state) {
  auto& l = launch();
  void* frames[tessaly::kMaxSignalFrames];
  for (auto _ : state) {
    tessaly::CrashReport report;
    report.kind = tessaly::CrashKind::Signal;
    report.signal = SIGSEGV;
    report.signalName = "SIGSEGV";
    report.thread = "main";
    report.frames = frames;
    report.frameCount = platform::captureCallStack(frames, tessaly::kMaxSignalFrames);
    l.module->writeCrashReport(report);
  }
}
BENCHMARK(BM_WriteSignalReportWith200Breadcrumbs)->Unit(benchmark::kMicrosecond);

void BM_AddBreadcrumbAt200(benchmark::State& state) {
  auto& l = launch();
  int i = 0;
  for (auto _ : state) {
    l.js.call("NativeCrashLogger.addBreadcrumb", Json::array({{{"screen", "reader"}, {"index", i++}}}));
  }
}
BENCHMARK(BM_AddBreadcrumbAt200)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WriteAndRenameTheStateBytes(benchmark::State& state) {
  auto& l = launch();
  const auto file = l.module->stateFilePath();
  const std::string bytes = platform::FileManager::readFile(file).value_or("");
  const std::string temporary = file.string() + ".bench";
  for (auto _ : state) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::close(fd) != 0 ||
        ::rename(temporary.c_str(), file.c_str()) != 0) {
      state.SkipWithError("cannot write the state file");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_WriteAndRenameTheStateBytes)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
