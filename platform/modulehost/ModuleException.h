#pragma once
// An exception that a module function throws to reject its promise (or, for
// a synchronous function, to throw into JavaScript). JavaScript sees the
// reason text as the error's message.
#include <stdexcept>
#include <string>

namespace platform {

class ModuleException : public std::runtime_error {
public:
  ModuleException(std::string code, const std::string& reason) : std::runtime_error(reason), code_(std::move(code)) {}
  explicit ModuleException(const std::string& reason) : ModuleException("ERR_UNKNOWN", reason) {}
  const std::string& code() const { return code_; }
  std::string reason() const { return what(); }

private:
  std::string code_;
};

}  // namespace platform
