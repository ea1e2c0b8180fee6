#include "sim/OutputWriter.h"

#include <cstdio>

namespace sim {

void OutputWriter::write(const platform::Json& line) {
  const std::string text = platform::writeJson(line);
  platform::MutexLock lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace sim
