/*
 * Maps a per-thread alternate signal stack with a guard page and registers it with sigaltstack; a
 * thread_local record unregisters and unmaps it when the thread exits.
 */
#include "platform/crash/SignalStack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

struct ThreadSignalStack {
  void* mapping = nullptr;
  std::size_t length = 0;
  bool installed = false;

  ~ThreadSignalStack() {
    if (!installed) return;
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    ::sigaltstack(&disable, nullptr);
    ::munmap(mapping, length);
  }
};

thread_local ThreadSignalStack threadStack;

}  // namespace

bool installAlternateSignalStack() {
  // A further call on the same thread keeps the existing stack.
  if (threadStack.installed) return true;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t size = kAlternateSignalStackSize;
  const long minimum = ::sysconf(_SC_MINSIGSTKSZ);
  if (minimum > 0 && static_cast<std::size_t>(minimum) * 4 > size) size = static_cast<std::size_t>(minimum) * 4;
  // E.g. with 4096-byte pages and a minimum of 2048, 4 * 2048 stays below 131072, so size is
  // 131072 and the mapping 135168 bytes.
  size = (size + page - 1) / page * page;
  // One guard page below the stack turns an overflow of the handler itself
  // into a fault instead of a silent overwrite.
  const std::size_t length = size + page;
  void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return false;
  ::mprotect(mapping, page, PROT_NONE);
  stack_t stack{};
  // The usable stack starts just above the guard page at the mapping's low end.
  stack.ss_sp = static_cast<char*>(mapping) + page;
  stack.ss_size = size;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(mapping, length);
    return false;
  }
  threadStack.mapping = mapping;
  threadStack.length = length;
  threadStack.installed = true;
  return true;
}

}  // namespace platform
