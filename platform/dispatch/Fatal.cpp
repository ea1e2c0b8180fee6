/*
 * Prints a message to standard error, flushes it and aborts. Both helpers build their message and
 * then end in fatalError.
 */
#include "platform/dispatch/Fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dispatch/MainQueue.h"

namespace platform {

void fatalError(std::string_view message) {
  // %.*s prints exactly message.size() characters, because a string_view need not end in a null.
  std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

void notReached(std::string_view function, long long value) {
  fatalError(std::string(function) + ": no case for the value " + std::to_string(value));
}

void assertMainThread() {
  if (!MainThread::isCurrent()) fatalError("must run on the main thread");
}

}  // namespace platform
