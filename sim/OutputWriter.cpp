/*
 * Serializes outside the lock, then writes, ends with a newline and flushes under the mutex, so
 * lines from different threads do not interleave.
 */
#include "sim/OutputWriter.h"

#include <cstdio>

namespace sim {

void OutputWriter::write(const platform::Json& line) {
  const std::string text = platform::writeJson(line);
  platform::MutexLock lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), stream_);
  std::fputc('\n', stream_);
  std::fflush(stream_);
}

}  // namespace sim
