/*
 * Keeps a fixed table of loaded modules' address ranges, filled once through dl_iterate_phdr, so
 * that captureCallStack and moduleOf need only check modulesReady and read static memory, which a
 * signal handler may do.
 */
#include "platform/crash/CallStack.h"

#include <execinfo.h>
#include <link.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

constexpr std::size_t kMaxModules = 512;

struct ModuleRange {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  std::uintptr_t base = 0;
  char name[kMaxModuleNameLength + 1] = {};
};

// Written once, before `modulesReady` is published; read-only afterwards.
ModuleRange modules[kMaxModules];
std::size_t moduleCount = 0;
std::atomic<bool> modulesReady{false};

int recordModule(struct dl_phdr_info* info, std::size_t, void*) {
  // Returning non-zero stops dl_iterate_phdr, so modules past the 512th are left out.
  if (moduleCount >= kMaxModules) return 1;
  ModuleRange range;
  bool any = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const std::uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
    const std::uintptr_t hi = lo + ph.p_memsz;
    // A module's range runs from its lowest to its highest loadable segment, both offset by the
    // load address.
    if (!any || lo < range.start) range.start = lo;
    if (!any || hi > range.end) range.end = hi;
    any = true;
  }
  if (!any) return 0;
  range.base = info->dlpi_addr;
  const char* path = info->dlpi_name;
  // An unnamed module recorded first is labelled main; any later unnamed one gets a placeholder.
  if (path == nullptr || *path == '\0') path = moduleCount == 0 ? "main" : "?";
  const char* slash = std::strrchr(path, '/');
  // Only the part after the last slash is kept, cut to the buffer; its zeroed last byte keeps the
  // name terminated.
  std::strncpy(range.name, slash ? slash + 1 : path, kMaxModuleNameLength);
  modules[moduleCount++] = range;
  return 0;
}

}  // namespace

std::vector<std::string> currentCallStackSymbols() {
  void* frames[256];
  const int count = ::backtrace(frames, 256);
  std::vector<std::string> symbols;
  if (count <= 1) return symbols;
  // backtrace_symbols returns one allocated block, freed below.
  char** text = ::backtrace_symbols(frames + 1, count - 1);  // without this function's frame
  if (text == nullptr) return symbols;
  symbols.reserve(static_cast<std::size_t>(count - 1));
  for (int i = 0; i < count - 1; ++i) symbols.emplace_back(text[i]);
  std::free(text);
  return symbols;
}

void prepareSignalSafeCallStack() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* warm[4];
    ::backtrace(warm, 4);  // the first call loads the unwinder, which allocates
    ::dl_iterate_phdr(recordModule, nullptr);
    // Set only after the table is complete, so a reader that sees true never sees a partial table.
    modulesReady.store(true);
  });
}

std::size_t captureCallStack(void** frames, std::size_t capacity) {
  if (!modulesReady.load() || capacity == 0) return 0;
  const int count = ::backtrace(frames, static_cast<int>(capacity));
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

ModuleOfAddress moduleOf(const void* address) {
  ModuleOfAddress found;
  if (!modulesReady.load()) return found;
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  for (std::size_t i = 0; i < moduleCount; ++i) {
    if (a >= modules[i].start && a < modules[i].end) {
      found.name = modules[i].name;
      // E.g. an address 0x401234 in a module loaded at 0x400000 gives offset 0x1234.
      found.offset = a - modules[i].base;
      return found;
    }
  }
  return found;
}

}  // namespace platform
