#include "services/NativeCrashLogger/CrashCapture.h"

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/crash/CallStack.h"
#include "platform/crash/SignalStack.h"
#include "platform/crash/ThreadName.h"
#include "platform/dispatch/MainQueue.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"

namespace tessaly {

ActiveModule activeModule;
std::atomic<platform::UncaughtExceptionHandler> previousExceptionHandler{nullptr};

namespace {

constexpr int kCrashWaitSteps = 300;  // 3 s in 10 ms steps

enum class CrashClaim { First, SameThread, OtherThread };

std::atomic<pid_t> crashingThread{0};
std::atomic<bool> crashReportDone{false};

CrashClaim claimCrash() {
  const pid_t self = ::gettid();
  pid_t expected = 0;
  if (crashingThread.compare_exchange_strong(expected, self)) return CrashClaim::First;
  return expected == self ? CrashClaim::SameThread : CrashClaim::OtherThread;
}

void waitForFirstReport() {
  const timespec step{0, 10'000'000};
  for (int i = 0; i < kCrashWaitSteps && !crashReportDone.load(); ++i) ::nanosleep(&step, nullptr);
}

const char* threadName() {
  if (platform::MainThread::isCurrent()) return "main";
  if (const char* name = platform::currentThreadName()) return name;
  return "background";
}

void writeToActiveModule(const CrashReport& report) {
  if (NativeCrashLoggerModule* module = activeModule.beginCrashAccess()) module->writeCrashReport(report);
  activeModule.endCrashAccess();
}

void resetToDefaultAndRaise(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
  // The signal is blocked while its handler runs; unblock it so the default
  // action happens now rather than after the handler returns.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

void ActiveModule::set(const std::shared_ptr<NativeCrashLoggerModule>& module) {
  platform::MutexLock lock(mutex_);
  module_ = module;
  live_.store(module.get());
}

std::shared_ptr<NativeCrashLoggerModule> ActiveModule::lock() const {
  platform::MutexLock lock(mutex_);
  return module_.lock();
}

void ActiveModule::release(NativeCrashLoggerModule* module) {
  NativeCrashLoggerModule* expected = module;
  live_.compare_exchange_strong(expected, nullptr);
  // A handler that took the pointer before it was emptied is writing a
  // report from this module; the process ends right after, so wait a
  // bounded time rather than free what it reads.
  const timespec step{0, 10'000'000};
  for (int i = 0; i < kCrashWaitSteps && readers_.load() > 0; ++i) ::nanosleep(&step, nullptr);
}

NativeCrashLoggerModule* ActiveModule::beginCrashAccess() {
  readers_.fetch_add(1);
  CrashContext::freezeAll();
  return live_.load();
}

void ActiveModule::endCrashAccess() { readers_.fetch_sub(1); }

const char* signalName(int signal, char* scratch) {
  switch (signal) {
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGBUS: return "SIGBUS";
    case SIGSEGV: return "SIGSEGV";
    case SIGPIPE: return "SIGPIPE";
    default: break;
  }
  char digits[12];
  int n = 0;
  unsigned value = signal < 0 ? 0u - static_cast<unsigned>(signal) : static_cast<unsigned>(signal);
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char* out = scratch;
  for (const char* p = "UNKNOWN("; *p; ++p) *out++ = *p;
  if (signal < 0) *out++ = '-';
  while (n > 0) *out++ = digits[--n];
  *out++ = ')';
  *out = '\0';
  return scratch;
}

void buildExceptionReport(const platform::PlatformException& exception) {
  CrashReport report;
  report.kind = CrashKind::UncaughtException;
  report.thread = threadName();
  report.message = exception.reason() ? std::string_view(*exception.reason()) : std::string_view(exception.name());
  report.exceptionStack = &exception.callStackSymbols();
  writeToActiveModule(report);
}

void buildSignalReport(int signal) {
  void* frames[kMaxSignalFrames];
  char scratch[24];
  CrashReport report;
  report.kind = CrashKind::Signal;
  report.signal = signal;
  report.signalName = signalName(signal, scratch);
  report.thread = threadName();
  report.frames = frames;
  report.frameCount = platform::captureCallStack(frames, kMaxSignalFrames);
  writeToActiveModule(report);
}

void handleUncaughtException(const platform::PlatformException& exception) {
  switch (claimCrash()) {
    case CrashClaim::First:
      buildExceptionReport(exception);
      crashReportDone.store(true);
      break;
    case CrashClaim::OtherThread: waitForFirstReport(); break;
    case CrashClaim::SameThread: break;
  }
  if (auto previous = previousExceptionHandler.load(); previous != nullptr && previous != &handleUncaughtException) {
    previous(exception);
  }
}

void handleFatalSignal(int signal) {
  const int savedErrno = errno;
  switch (claimCrash()) {
    case CrashClaim::First:
      buildSignalReport(signal);
      crashReportDone.store(true);
      break;
    case CrashClaim::OtherThread: waitForFirstReport(); break;
    case CrashClaim::SameThread: break;  // a crash inside a handler, or the abort after an exception
  }
  resetToDefaultAndRaise(signal);
  errno = savedErrno;
}

void installUncaughtExceptionHandler() {
  const platform::UncaughtExceptionHandler current = platform::getUncaughtExceptionHandler();
  if (current != &handleUncaughtException) previousExceptionHandler.store(current);
  platform::setUncaughtExceptionHandler(&handleUncaughtException);
}

void installFatalSignalHandlers() {
  platform::prepareSignalSafeCallStack();
  platform::installAlternateSignalStack();
  // An alternate stack serves only the thread that installs it, and the
  // platform's workers make their own; the main thread needs one too for a
  // stack overflow there to reach the handler.
  if (!platform::MainThread::isCurrent()) {
    platform::MainQueue::shared().post([] { platform::installAlternateSignalStack(); });
  }
  // Every hooked signal is blocked while the handler writes, so a second one
  // on the crashing thread waits instead of ending the process mid-write.
  sigset_t hooked;
  sigemptyset(&hooked);
  for (int signal : fatalSignals) sigaddset(&hooked, signal);
  for (int signal : fatalSignals) {
    struct sigaction action {};
    action.sa_handler = handleFatalSignal;
    action.sa_mask = hooked;
    action.sa_flags = SA_ONSTACK;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace tessaly
