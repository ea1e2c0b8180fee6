#pragma once
// Fatal errors of the system: the fixed message goes to standard error, then
// the process aborts. Death tests match the message.
#include <string_view>

namespace platform {

[[noreturn]] void fatalError(std::string_view message);

// Stops the process unless called on the main thread.
void assertMainThread();

}  // namespace platform
