#include "platform/dispatch/Fatal.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dispatch/MainQueue.h"

namespace platform {

void fatalError(std::string_view message) {
  std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

void assertMainThread() {
  if (!MainThread::isCurrent()) fatalError("must run on the main thread");
}

}  // namespace platform
