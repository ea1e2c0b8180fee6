#pragma once
// The language runtime's stop for an initialiser that a class inherits but
// does not implement: it names the initialiser and the class's runtime name,
// then ends the process as every fatal error does (see Fatal.h).
#include <string>
#include <string_view>

#include "platform/dispatch/Fatal.h"

namespace platform {

[[noreturn]] inline void unimplementedInitializer(std::string_view initializer, std::string_view className) {
  fatalError("Use of unimplemented initializer '" + std::string(initializer) + "' for class '" +
             std::string(className) + "'");
}

}  // namespace platform
