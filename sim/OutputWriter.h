#pragma once
// The runner's output: one JSON object per line on standard output, whole
// lines only, from whichever thread produces them.
#include <cstdio>

#include "platform/foundation/Json.h"
#include "platform/locking/Mutex.h"

namespace sim {

class OutputWriter {
public:
  void write(const platform::Json& line);

private:
  platform::Mutex mutex_;
  // Always standard output; a member so that the lock analysis sees every
  // write take the lock.
  std::FILE* const stream_ GUARDED_BY(mutex_) = stdout;
};

}  // namespace sim
