/*
 * Prints an object as its dynamic C++ type name in angle brackets, demangled through the C++ ABI,
 * or left mangled when demangling fails.
 */
#include "platform/runtime/RuntimeObject.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace platform {

std::string RuntimeObject::description() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer or null, so the unique_ptr releases it with
  // std::free.
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                         &std::free);
  return "<" + std::string(status == 0 && demangled ? demangled.get() : mangled) + ">";
}

}  // namespace platform
