#pragma once
// The crash logger's process-wide half: the live module as the handlers see
// it, the handler that was installed before ours, the hooked signals, and
// the two handlers with the report builders they call.
//
// Only the first crash of the process is reported: whichever handler runs
// first claims it. A crash inside a handler, or the abort that follows an
// uncaught exception, then goes straight to the default action; a crash on
// another thread waits (at most a few seconds) for the first report to be
// written, then takes the default action. Handlers never block otherwise.
#include <signal.h>

#include <array>
#include <atomic>
#include <memory>
#include "platform/crash/UncaughtExceptionHandler.h"
#include "platform/locking/Mutex.h"

namespace tessaly {

class NativeCrashLoggerModule;

// A weak reference to the live module. Ordinary code sets and reads it; the
// handlers read it without locking, through crash access, which the
// module's destructor waits for.
class ActiveModule {
public:
  void set(const std::shared_ptr<NativeCrashLoggerModule>& module) EXCLUDES(mutex_);
  std::shared_ptr<NativeCrashLoggerModule> lock() const EXCLUDES(mutex_);
  // From the module's destructor: empties the reference if it is `module`
  // and waits until no handler is using it.
  void release(NativeCrashLoggerModule* module);

  // Signal-safe. Every beginCrashAccess() is paired with endCrashAccess().
  NativeCrashLoggerModule* beginCrashAccess();
  void endCrashAccess();

private:
  mutable platform::Mutex mutex_;  // never held with a module's own lock
  std::weak_ptr<NativeCrashLoggerModule> module_ GUARDED_BY(mutex_);
  std::atomic<NativeCrashLoggerModule*> live_{nullptr};
  std::atomic<int> readers_{0};
};

extern ActiveModule activeModule;
extern std::atomic<platform::UncaughtExceptionHandler> previousExceptionHandler;
inline constexpr std::array<int, 6> fatalSignals = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGPIPE};

void handleUncaughtException(const platform::PlatformException& exception);
void handleFatalSignal(int signal);
void buildExceptionReport(const platform::PlatformException& exception);
void buildSignalReport(int signal);

// Installs handleUncaughtException, saving the handler it replaces unless
// that is handleUncaughtException itself (a second module instance).
void installUncaughtExceptionHandler();
// Installs handleFatalSignal for every signal of fatalSignals, on the
// alternate signal stack, with every one of them blocked while it runs; prepares the calling thread (and, through the main
// queue, the main thread) and the call-stack capture first, so that the
// handler needs nothing it has to make.
void installFatalSignalHandlers();

// "SIGSEGV" and the other hooked names; "UNKNOWN(n)" for other numbers,
// written into `scratch` (at least 24 bytes). Signal-safe.
const char* signalName(int signal, char* scratch);

}  // namespace tessaly
