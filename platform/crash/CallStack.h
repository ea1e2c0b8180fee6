#pragma once
// Call stacks of the current thread. currentCallStackSymbols() is for
// ordinary code (it allocates). The signal-safe half is for crash handlers:
// prepareSignalSafeCallStack() runs outside any handler (it loads the
// unwinder and records the loaded modules, once per process); afterwards
// captureCallStack() and moduleOf() neither allocate nor lock, so a signal
// handler may call them. Modules loaded after the preparation are unnamed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> currentCallStackSymbols();

void prepareSignalSafeCallStack();
// Fills `frames` with return addresses, innermost first; returns the count.
std::size_t captureCallStack(void** frames, std::size_t capacity);

struct ModuleOfAddress {
  const char* name = nullptr;  // file name of the module, or null when unknown
  std::uintptr_t offset = 0;   // from the module's load address
};
ModuleOfAddress moduleOf(const void* address);

inline constexpr std::size_t kMaxModuleNameLength = 63;

}  // namespace platform
