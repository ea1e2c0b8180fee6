#pragma once
// Calls by class name and class-method lookups, for the classes the
// framework reaches only through the runtime (VendorClasses.h). A missing
// class or class method is logged, never fatal. Runs on the caller's thread.
#include <any>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/ClassRegistry.h"

namespace tessaly::RuntimeLookup {

struct ClassMethod {
  std::shared_ptr<platform::RuntimeClass> cls;
  std::string selector;
  platform::MethodImplementation implementation;

  // Calls the implementation with the class as receiver.
  std::any operator()(const platform::MethodArguments& arguments = {}) const {
    return implementation(cls, selector, arguments);
  }
};

// Performs the class method without arguments; false (and one "missing
// class" line) when the class is missing. A present class that lacks the
// method is left alone: nothing runs, and the answer is still true.
bool callClassMethod(const std::string& className, const std::string& selector);

// The class, the selector and the method's current implementation; none
// (and one "missing +[class selector]" line) when either is missing.
std::optional<ClassMethod> classMethod(const std::string& className, const std::string& selector);

}  // namespace tessaly::RuntimeLookup
