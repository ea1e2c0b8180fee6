// The crash-time cost of a report: building the event for a signal with 200
// breadcrumbs into the prepared buffer and writing it (open, write, fsync,
// rename, fsync of the folder), next to the same system calls writing the
// same bytes directly. Also what each breadcrumb costs the calling thread
// ("addBreadcrumb" at 200 held: append, trim, new crash context, atomic
// save), next to the floor of that save: writing the same bytes to a new
// file and renaming it. Each pair's ratio is printed after the table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "bench/BenchmarkRatios.h"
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

// What the signal handler does for SIGSEGV on the main thread.
void writeSignalReport(Launch& l) {
  void* frames[tessaly::kMaxSignalFrames];
  tessaly::CrashReport report;
  report.kind = tessaly::CrashKind::Signal;
  report.signal = SIGSEGV;
  report.signalName = "SIGSEGV";
  report.thread = "main";
  report.frames = frames;
  report.frameCount = platform::captureCallStack(frames, tessaly::kMaxSignalFrames);
  l.module->writeCrashReport(report);
}

void BM_WriteSignalReportWith200Breadcrumbs(benchmark::State& state) {
  auto& l = launch();
  for (auto _ : state) writeSignalReport(l);
}
BENCHMARK(BM_WriteSignalReportWith200Breadcrumbs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The reference: the report's bytes written with the system calls the
// report write makes, called directly.
void BM_WriteFsyncRenameTheReportBytes(benchmark::State& state) {
  auto& l = launch();
  const auto file = l.module->crashReportPath();
  writeSignalReport(l);
  const std::string bytes = platform::FileManager::readFile(file).value_or("");
  const std::string temporary = file.string() + ".bench";
  const std::string folder = file.parent_path().string();
  for (auto _ : state) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0 ||
        ::close(fd) != 0 || ::rename(temporary.c_str(), file.c_str()) != 0) {
      state.SkipWithError("cannot write the report file");
      break;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0) {
      state.SkipWithError("cannot sync the caches folder");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_WriteFsyncRenameTheReportBytes)->Unit(benchmark::kMicrosecond)->UseRealTime();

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

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"BM_WriteSignalReportWith200Breadcrumbs/real_time", "BM_WriteFsyncRenameTheReportBytes/real_time"},
                               {"BM_AddBreadcrumbAt200/real_time", "BM_WriteAndRenameTheStateBytes/real_time"}});
}
