/*
 * Binds runtime selectors to ReactNativeHostManager methods. Each handler casts the receiver,
 * takes its arguments by position as std::any with exact types, and calls through. A receiver or
 * argument of the wrong type is fatal, and a failed load is reported through the error
 * out-argument.
 */
#include "TessalyRN/HostManagerMessages.h"

#include <optional>
#include <string>

#include "TessalyRN/LoadViewError.h"
#include "TessalyRN/ReactNativeHostManager.h"
#include "platform/dispatch/Fatal.h"
#include "platform/foundation/Error.h"

namespace tessaly {
namespace {

using platform::MethodArguments;
using platform::RuntimeObject;

constexpr const char* kLoadViewSelector = "loadViewWithModuleName:initialProps:launchOptions:error:";

// dynamic_cast accepts subclasses of the manager as well; anything else ends the process.
ReactNativeHostManager& manager(const std::shared_ptr<RuntimeObject>& receiver, const std::string& selector) {
  auto* self = dynamic_cast<ReactNativeHostManager*>(receiver.get());
  if (!self) platform::fatalError(selector + " sent to an object that is not a ReactNativeHostManager");
  return *self;
}

// any_cast needs the exact type, so a const char* at index 0 is fatal. The message names the load
// selector because only that handler reads arguments.
template <class T>
const T& argument(const MethodArguments& arguments, std::size_t index) {
  const T* value = index < arguments.size() ? std::any_cast<T>(&arguments[index]) : nullptr;
  if (!value) {
    platform::fatalError(std::string(kLoadViewSelector) + " takes std::string, std::optional<platform::Json>, " +
                         "std::optional<platform::Json> and std::optional<platform::Error>*; argument " +
                         std::to_string(index) + " is not of its type");
  }
  return *value;
}

// An operation without arguments or answer.
void addPlain(platform::RuntimeClass& cls, const char* selector, void (ReactNativeHostManager::*operation)()) {
  // A call through a pointer to a virtual member dispatches virtually, so a subclass's override
  // runs.
  cls.addInstanceMethod(selector, [operation](const auto& receiver, const std::string& sel, const auto&) -> std::any {
    (manager(receiver, sel).*operation)();
    return {};
  });
}

}  // namespace

void addHostManagerMessages(platform::RuntimeClass& cls) {
  cls.addInstanceMethod("init", [](const auto& receiver, const std::string& sel, const auto&) -> std::any {
    // Called only for its type check.
    manager(receiver, sel);
    return receiver;  // made by the class, so already initialised
  });
  addPlain(cls, "initialize", &ReactNativeHostManager::initialize);
  addPlain(cls, "initializeInstance", &ReactNativeHostManager::initializeInstance);
  addPlain(cls, "cleanupPreviousInstance", &ReactNativeHostManager::cleanupPreviousInstance);
  cls.addInstanceMethod(kLoadViewSelector, [](const auto& receiver, const std::string& sel,
                                              const MethodArguments& arguments) -> std::any {
    auto& self = manager(receiver, sel);
    const auto& moduleName = argument<std::string>(arguments, 0);
    const auto& initialProps = argument<std::optional<platform::Json>>(arguments, 1);
    const auto& launchOptions = argument<std::optional<platform::Json>>(arguments, 2);
    // A null pointer is allowed; the error is then dropped.
    auto* errorOut = argument<std::optional<platform::Error>*>(arguments, 3);
    try {
      return self.loadView(moduleName, initialProps, launchOptions);
    } catch (const LoadViewError& e) {
      // Only LoadViewError turns into an empty answer; any other exception propagates.
      if (errorOut) *errorOut = e.error();
      return {};
    }
  });
}

}  // namespace tessaly
