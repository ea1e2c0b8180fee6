#pragma once
// The runner's output: one JSON object per line on standard output, whole
// lines only, from whichever thread produces them.
#include <mutex>

#include "platform/foundation/Json.h"

namespace sim {

class OutputWriter {
public:
  void write(const platform::Json& line);

private:
  std::mutex mutex_;
};

}  // namespace sim
