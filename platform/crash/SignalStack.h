#pragma once
// The alternate signal stack of a thread, so that a handler installed with
// an on-stack flag still runs when the thread's own stack is exhausted. An
// alternate stack belongs to one thread: each thread that may crash calls
// installAlternateSignalStack() once (the platform's queue workers do so when
// they start; further calls on the same thread do nothing). The stack lives
// as long as the thread.
#include <cstddef>

namespace platform {

inline constexpr std::size_t kAlternateSignalStackSize = 128 * 1024;

// False when the system refused (the thread then has no alternate stack).
bool installAlternateSignalStack();

}  // namespace platform
