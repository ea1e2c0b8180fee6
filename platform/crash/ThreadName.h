#pragma once
// The name of a thread as the platform knows it: none until the thread sets
// one (it may set an empty one). currentThreadName() neither allocates nor
// locks, so a crash handler may call it. Names are cut to 63 bytes.
#include <string_view>

namespace platform {

void setCurrentThreadName(std::string_view name);
// The current thread's name, or null when it has none.
const char* currentThreadName();

}  // namespace platform
