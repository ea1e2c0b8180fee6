#pragma once
// The platform's exception: a name, an optional reason and the call-stack
// symbols of the thread that raised it, taken when it is made. Raising one
// throws it; when it escapes to the top of a thread (a task of a platform
// queue, a thread's entry function, main) it is uncaught: the process's
// uncaught-exception handler sees it and the process aborts (see
// UncaughtExceptionHandler.h). It is not a std::exception, so code that
// catches those does not swallow it by accident.
#include <optional>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kGenericExceptionName = "GenericException";
inline constexpr const char* kRangeExceptionName = "RangeException";

class PlatformException {
public:
  PlatformException(std::string name, std::optional<std::string> reason, std::vector<std::string> callStackSymbols);

  const std::string& name() const { return name_; }
  const std::optional<std::string>& reason() const { return reason_; }
  const std::vector<std::string>& callStackSymbols() const { return callStackSymbols_; }

private:
  std::string name_;
  std::optional<std::string> reason_;
  std::vector<std::string> callStackSymbols_;
};

// Makes an exception with the current call stack and throws it.
[[noreturn]] void raisePlatformException(std::string name, std::optional<std::string> reason);
[[noreturn]] void raisePlatformException(PlatformException exception);

}  // namespace platform
