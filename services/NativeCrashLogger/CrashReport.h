#pragma once
// One captured crash, as the handlers hand it to the report writer. It only
// points at memory that lives for the duration of the write (the exception,
// the handler's frame array), so making one allocates nothing.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

enum class CrashKind { UncaughtException, Signal };

inline constexpr std::size_t kExceptionStackLimit = 10000;  // characters
// An exception's reason is cut as its stack is, so that no reason makes a
// report too large to be read back and posted.
inline constexpr std::size_t kExceptionMessageLimit = 10000;  // characters
inline constexpr std::size_t kMaxSignalFrames = 512;

struct CrashReport {
  CrashKind kind = CrashKind::Signal;
  const char* thread = "background";
  // Uncaught exception: the reason (or the name), and the symbols.
  std::string_view message;
  const std::vector<std::string>* exceptionStack = nullptr;
  // Signal: its number and name, and the frames captured in the handler.
  int signal = 0;
  const char* signalName = "";
  void* const* frames = nullptr;
  std::size_t frameCount = 0;
};

}  // namespace tessaly
