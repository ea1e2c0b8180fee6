#pragma once
// The process's uncaught-exception handler slot (one plain function, get and
// set from any thread). A platform exception that escapes to the top of a
// thread ends the process: its name and reason go to standard error, the
// handler in the slot (if any) runs on that thread, then the process aborts.
// The platform's task runners (main queue, serial queues, the shared
// executor) run each task through runAtThreadTop; a platform exception that
// escapes any other thread's entry function or main() is caught by the
// process's terminate hook, which this component installs when it loads.
// Any other exception that escapes a task is uncaught too: it ends the
// process through std::terminate (the runtime prints its type and what()),
// as on the phone, instead of unwinding into whoever pumps the queue.
#include <exception>

#include "platform/crash/PlatformException.h"

namespace platform {

using UncaughtExceptionHandler = void (*)(const PlatformException&);

UncaughtExceptionHandler getUncaughtExceptionHandler();
void setUncaughtExceptionHandler(UncaughtExceptionHandler handler);

[[noreturn]] void terminateWithUncaughtException(const PlatformException& exception);

// The top of a platform thread: nothing escapes it.
template <class Body>
void runAtThreadTop(Body&& body) {
  try {
    body();
  } catch (const PlatformException& exception) {
    terminateWithUncaughtException(exception);
  } catch (...) {
    std::terminate();  // inside the handler, so the terminate hook sees the exception
  }
}

}  // namespace platform
