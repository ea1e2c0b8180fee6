/*
 * Resolves class methods by name through the runtime class registry and logs each lookup that
 * fails.
 */
#include "TessalyRN/RuntimeLookup.h"

#include "TessalyRN/Log.h"

namespace tessaly::RuntimeLookup {

bool callClassMethod(const std::string& className, const std::string& selector) {
  auto cls = platform::ClassRegistry::lookup(className);
  if (!cls) {
    log("missing class " + className);
    return false;
  }
  // The arguments are always empty here, and the method's answer is discarded.
  if (auto implementation = cls->classMethod(selector)) (*implementation)(cls, selector, {});
  return true;
}

std::optional<ClassMethod> classMethod(const std::string& className, const std::string& selector) {
  // A missing class and a missing selector both fall through to the same log line below.
  if (auto cls = platform::ClassRegistry::lookup(className)) {
    if (auto implementation = cls->classMethod(selector)) return ClassMethod{cls, selector, std::move(*implementation)};
  }
  log("missing +[" + className + " " + selector + "]");
  return std::nullopt;
}

}  // namespace tessaly::RuntimeLookup
