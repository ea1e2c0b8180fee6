#pragma once
// How a JavaScript call ended (PendingCall.h holds a call that may end later).
#include <string>

#include "platform/foundation/Json.h"

namespace platform {

// JavaScript values: JSON values. Shared objects travel as handles inside
// them (see ModuleHost).
using Value = Json;

struct CallOutcome {
  enum class Kind { Returned, Resolved, Rejected };
  Kind kind = Kind::Returned;
  Value value;          // Returned, Resolved
  std::string code;     // Rejected
  std::string message;  // Rejected

  static CallOutcome returned(Value v) { return {Kind::Returned, std::move(v), {}, {}}; }
  static CallOutcome resolved(Value v) { return {Kind::Resolved, std::move(v), {}, {}}; }
  static CallOutcome rejected(std::string code, std::string message) {
    return {Kind::Rejected, nullptr, std::move(code), std::move(message)};
  }
};

}  // namespace platform
