#pragma once
// Fatal errors of the system: the fixed message goes to standard error, then
// the process aborts. Death tests match the message.
#include <string_view>

namespace platform {

[[noreturn]] void fatalError(std::string_view message);

// Stops the process unless called on the main thread.
void assertMainThread();

// A value that no case of a switch over every value of its enum handled (one
// made by a cast, or memory gone bad): stops with a message that names the
// function and the value.
[[noreturn]] void notReached(std::string_view function, long long value);

}  // namespace platform

// After a switch over every value of an enum, which has no default so that
// -Wswitch sees every case: VERIFY_NOT_REACHED(value);
#define VERIFY_NOT_REACHED(value) ::platform::notReached(__func__, static_cast<long long>(value))
