// A launch of the app that crashes: it starts the crash logger the way the
// JavaScript layer does, leaves identifiers and breadcrumbs, and then dies
// by the chosen means. The tests run it as a child process and read what it
// left in the sandbox.
//
//   native_crash_helper <sandbox> <mode> [--no-signal-handlers]
//       [--identifiers] [--breadcrumbs=N] [--breadcrumb-bytes=N] [--previous-handler]
//       [--second-instance] [--start-off-main]
//
// Modes: force:<type> ("force:null" passes null), segv, overflow, deep_segv,
// deep_exception, nameless_exception, long_reason_exception (a reason of
// kLongReasonBytes).
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/crash/PlatformException.h"
#include "platform/crash/UncaughtExceptionHandler.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Idle.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/modulehost/JavaScriptHandle.h"
#include "platform/uikit/Device.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"
#include "CrashHelperConstants.h"

// Under AddressSanitizer and UBSan the helper leaves fatal signals to the
// program: the crash logger's handlers when it installs them, else the
// default action, so that the parent sees the same death with or without
// the sanitizers. Options in the environment still take precedence.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}
extern "C" const char* __ubsan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}

namespace {

using platform::Json;
using namespace std::chrono_literals;

void previousHandler(const platform::PlatformException& exception) {
  std::ofstream(platform::FileManager::cachesDirectory() / tessaly::testing::kPreviousHandlerMarker) << exception.name();
}

// Recurses until the stack is exhausted (the limit only keeps the compiler
// from calling it infinite: no stack holds a billion frames).
__attribute__((noinline)) int overflow(int depth) {
  volatile char pad[512];
  pad[depth % 512] = static_cast<char>(depth);
  if (depth > 1'000'000'000) return pad[0];
  return overflow(depth + 1) + pad[0];
}

__attribute__((noinline)) int deepThenSegv(int depth) {
  volatile int keep = depth;
  if (depth == 0) {
    std::raise(SIGSEGV);
    return 0;
  }
  return deepThenSegv(depth - 1) + keep;
}

std::vector<std::string> deepSymbols() {
  std::vector<std::string> symbols;
  for (int i = 0; i < tessaly::testing::kDeepSymbolCount; ++i) symbols.push_back(tessaly::testing::deepSymbol(i));
  return symbols;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  platform::Sandbox::setRoot(argv[1]);
  platform::Clock::installManual(tessaly::testing::kHelperStartMs);
  platform::MainThread::bindToCurrentThread();
  platform::Device::current().setIdentifierForVendor(std::string(tessaly::testing::kVendorId));
  const std::string mode = argv[2];
  bool signalHandlers = true, identifiers = false, previous = false, secondInstance = false, offMain = false;
  int breadcrumbs = 0;
  std::size_t breadcrumbBytes = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-signal-handlers") signalHandlers = false;
    if (option == "--identifiers") identifiers = true;
    if (option == "--previous-handler") previous = true;
    if (option == "--second-instance") secondInstance = true;
    if (option == "--start-off-main") offMain = true;
    if (option.rfind("--breadcrumbs=", 0) == 0) breadcrumbs = std::stoi(option.substr(14));
    if (option.rfind("--breadcrumb-bytes=", 0) == 0) breadcrumbBytes = std::stoul(option.substr(19));
  }
  if (previous) platform::setUncaughtExceptionHandler(previousHandler);

  auto host = platform::ModuleHost::make();
  host->registerModule(std::make_shared<tessaly::NativeCrashLoggerModule>());
  std::shared_ptr<platform::ModuleHost> secondHost;
  if (secondInstance) {
    secondHost = platform::ModuleHost::make();
    secondHost->registerModule(std::make_shared<tessaly::NativeCrashLoggerModule>());
    host = secondHost;  // the live module is the second one
  }
  platform::JavaScriptHandle js(host);
  if (offMain) {
    std::thread([&] { js.call("NativeCrashLogger.start", Json::array({signalHandlers})); }).join();
  } else {
    js.call("NativeCrashLogger.start", Json::array({signalHandlers}));
  }
  if (identifiers) {
    js.call("NativeCrashLogger.setIdentifiers",
            Json::array({{{"userId", "user-42"}, {"visitorId", "visitor-7"}, {"visitId", "visit-9"}}}));
  }
  for (int i = 0; i < breadcrumbs; ++i) {
    Json breadcrumb = {{"screen", "home"}, {"n", i}};
    if (breadcrumbBytes > 0) breadcrumb["pad"] = std::string(breadcrumbBytes, 'p');
    js.call("NativeCrashLogger.addBreadcrumb", Json::array({breadcrumb}));
  }
  platform::settle();

  if (mode.rfind("force:", 0) == 0) {
    const std::string type = mode.substr(6);
    js.call("NativeCrashLogger.forceCrash", type == "null" ? Json::array({nullptr}) : Json::array({type}));
    platform::advance(100ms);
  } else if (mode == "segv") {
    // A store to a page that is mapped without access: a real fault, and
    // not one of the undefined stores (null) that UBSan stops at first.
    void* page = ::mmap(nullptr, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 4;
    *static_cast<volatile int*>(page) = 1;
  } else if (mode == "overflow") {
    return overflow(0);
  } else if (mode == "deep_segv") {
    return deepThenSegv(tessaly::testing::kDeepRecursion);
  } else if (mode == "deep_exception" || mode == "nameless_exception" || mode == "long_reason_exception") {
    platform::MainQueue::shared().post([mode] {
      if (mode == "long_reason_exception") {
        platform::raisePlatformException(platform::PlatformException(
            "LongException", std::string(tessaly::testing::kLongReasonBytes, 'r'), {"a"}));
      }
      if (mode == "deep_exception") {
        platform::raisePlatformException(platform::PlatformException("DeepException", "deep", deepSymbols()));
      }
      platform::raisePlatformException(platform::PlatformException("NamelessException", std::nullopt, {"a", "b"}));
    });
    platform::settle();
  }
  std::fprintf(stderr, "still alive after %s\n", mode.c_str());
  return 3;
}
