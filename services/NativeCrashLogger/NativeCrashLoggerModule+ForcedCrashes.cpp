// The crashes forced from JavaScript ("forceCrash"), for testing the handlers.
#include <csignal>
#include <cstdlib>

#include "platform/crash/PlatformArray.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/MainQueue.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"
#include "services/NativeCrashLogger/PrintLine.h"

namespace tessaly {
namespace {

using platform::Json;
using namespace std::chrono_literals;

// Posting with this delay lets forceCrash return to its JavaScript caller before the process
// crashes.
constexpr auto kForcedCrashDelay = 100ms;

}  // namespace

void forceCrash(const std::string& type) {
  printLine("forceCrash invoked with type=" + type);
  // The two exception kinds are raised on the main queue; every other type crashes on the
  // background executor.
  if (type == "exception" || type == "array_bounds") {
    platform::MainQueue::shared().postAfter(kForcedCrashDelay, [type] {
      printLine("executing exception crash on main thread: " + type);
      if (type == "exception") {
        platform::raisePlatformException(platform::kGenericExceptionName, "Forced exception for testing");
      } else {
        // This reads index 999 of an empty array to raise the platform's out-of-range exception.
        // The std::abort below ends the process if neither branch raised one.
        const platform::PlatformArray<Json> empty;
        (void)empty.objectAtIndex(999);
      }
      std::abort();
    });
    return;
  }
  platform::Executor::shared().postAfter(kForcedCrashDelay, [type] {
    printLine("executing signal/fatal crash on background: " + type);
    // A SIGSEGV is raised directly rather than by dereferencing a null pointer.
    if (type == "null_pointer") {
      std::raise(SIGSEGV);
    } else if (type == "abort") {
      std::abort();
    } else {
      // Every unrecognised type ends here, including the "fatal_error" default that definition()
      // passes when no type is given.
      platform::fatalError("Forced crash");
    }
  });
}

}  // namespace tessaly
