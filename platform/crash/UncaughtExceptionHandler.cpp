/*
 * Keeps the handler in an atomic slot and, at load time, installs a terminate hook that rethrows
 * the in-flight exception to tell a platform exception from any other.
 */
#include "platform/crash/UncaughtExceptionHandler.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace platform {
namespace {

std::atomic<UncaughtExceptionHandler> handlerSlot{nullptr};
std::terminate_handler previousTerminate = nullptr;

void onTerminate() {
  if (std::exception_ptr current = std::current_exception()) {
    try {
      // Rethrowing is the only way to see the exception's type; a platform exception takes the
      // reporting path, which aborts.
      std::rethrow_exception(current);
    } catch (const PlatformException& exception) {
      terminateWithUncaughtException(exception);
    } catch (...) {
    }
  }
  // Any other exception, or none at all, goes to the terminate handler installed before this one,
  // then the process aborts if that returns.
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

const bool terminateHookInstalled = [] {
  previousTerminate = std::set_terminate(onTerminate);
  return true;
}();

}  // namespace

UncaughtExceptionHandler getUncaughtExceptionHandler() { return handlerSlot.load(); }

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler) { handlerSlot.store(handler); }

void terminateWithUncaughtException(const PlatformException& exception) {
  (void)terminateHookInstalled;
  std::fprintf(stderr, "Terminating on uncaught exception %s, reason: %s\n", exception.name().c_str(),
               exception.reason() ? exception.reason()->c_str() : "(none)");
  std::fflush(stderr);
  if (UncaughtExceptionHandler handler = handlerSlot.load()) handler(exception);
  std::abort();
}

}  // namespace platform
