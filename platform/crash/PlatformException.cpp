/*
 * Builds exceptions and throws them; the name-and-reason form captures the symbols at the raise
 * site, so the stored stack includes the raiser's callers.
 */
#include "platform/crash/PlatformException.h"

#include "platform/crash/CallStack.h"

namespace platform {

PlatformException::PlatformException(std::string name, std::optional<std::string> reason,
                                     std::vector<std::string> callStackSymbols)
    : name_(std::move(name)), reason_(std::move(reason)), callStackSymbols_(std::move(callStackSymbols)) {}

void raisePlatformException(std::string name, std::optional<std::string> reason) {
  throw PlatformException(std::move(name), std::move(reason), currentCallStackSymbols());
}

// Throws the given exception unchanged, keeping the call stack it already holds.
void raisePlatformException(PlatformException exception) { throw exception; }

}  // namespace platform
