#pragma once
// The runner's output: one JSON object per line on standard output, whole
// lines only, from whichever thread produces them.
#include <mutex>

#include "platform/foundation/Json.h"
#include "platform/foundation/Mutex.h"

namespace sim {

class OutputWriter {
public:
  void write(const platform::Json& line);

private:
  platform::Mutex mutex_;
};

}  // namespace sim
