// The module host's shared objects: handing objects to JavaScript, class
// constructors and class functions.
#include <typeinfo>

#include "platform/modulehost/ClassDefinition.h"
#include "platform/modulehost/ModuleHost.h"

namespace platform {
namespace {

// Wraps an outcome in a call that is already settled. This lets construct and callObjectFunction
// return the same PendingCall type as call(), even when they fail before any body runs.
std::shared_ptr<PendingCall> settled(CallOutcome outcome) {
  auto call = std::make_shared<PendingCall>();
  call->settle(std::move(outcome));
  return call;
}

// Class functions and constructors take their arguments as functions do.
Arguments convertClassArguments(const std::string& name, const std::vector<ArgumentType>& types,
                                const Value& arguments) {
  // Builds a throwaway FunctionDefinition that holds only the name and argument types. Class
  // constructors and functions then convert their arguments through the same convertArguments as
  // module functions.
  FunctionDefinition signature;
  signature.name = name;
  signature.arguments = types;
  return convertArguments(signature, arguments);
}

}  // namespace

Value ModuleHost::javaScriptValue(const std::shared_ptr<SharedObject>& object) const {
  if (!object) return nullptr;
  const SharedObject& instance = *object;
  // SharedObject has a virtual destructor, so typeid on the dereferenced object gives the
  // most-derived type. A subclass instance is therefore matched by its own class, not by
  // SharedObject.
  const std::type_index type(typeid(instance));
  std::shared_ptr<ModuleDefinition> definition;  // keeps the class alive
  const ClassDefinition* cls = nullptr;
  {
    MutexLock lock(mutex_);
    // Modules are searched in registration order, and the first whose definition declares a class
    // for this type wins.
    for (const auto& name : order_) {
      auto it = modules_.find(name);
      if (it == modules_.end()) continue;
      if ((cls = it->second.definition->findClass(type))) {
        definition = it->second.definition;
        break;
      }
    }
  }
  if (!cls) throw ModuleException("ERR_SHARED_OBJECT", std::string("No class is declared for ") + type.name());
  // Runs after the host lock is released. `definition` still keeps the ClassDefinition behind
  // `cls` alive while its name and events are read.
  return sharedObjects_->handle(object, cls->name(), cls->eventNames());
}

std::shared_ptr<PendingCall> ModuleHost::construct(const std::string& moduleName, const std::string& className,
                                                   const Value& arguments) {
  std::shared_ptr<ModuleDefinition> definition;
  {
    MutexLock lock(mutex_);
    auto it = modules_.find(moduleName);
    // destroyed_ is checked under the same lock as the lookup. A destroyed host therefore rejects,
    // even though modules_ still holds its entries.
    if (destroyed_ || it == modules_.end()) {
      return settled(CallOutcome::rejected("ERR_MODULE_NOT_FOUND", "Cannot find native module '" + moduleName + "'"));
    }
    definition = it->second.definition;
  }
  // Runs outside the lock. The copied shared_ptr keeps the definition valid even if the module is
  // re-registered meanwhile.
  const ClassDefinition* cls = definition->findClass(className);
  // A class that is declared but has no constructor is rejected in the same way as an unknown
  // class name.
  if (!cls || !cls->hasConstructor()) {
    return settled(CallOutcome::rejected("ERR_CLASS_NOT_FOUND",
                                         "Module '" + moduleName + "' has no constructible class '" + className + "'"));
  }
  try {
    auto args = convertClassArguments(className, cls->constructorArguments(), arguments);
    auto object = cls->constructorBody()(args);
    // A constructor that returns null is turned into an ERR_SHARED_OBJECT rejection by the catch
    // below, rather than into a handle to nothing.
    if (!object) throw ModuleException("ERR_SHARED_OBJECT", "The constructor of '" + className + "' made no object");
    return settled(CallOutcome::returned(sharedObjects_->handle(object, cls->name(), cls->eventNames())));
  } catch (const ModuleException& e) {
    return settled(CallOutcome::rejected(e.code(), e.reason()));
  } catch (const std::exception& e) {
    return settled(CallOutcome::rejected("ERR_UNEXPECTED", e.what()));
  }
}

std::shared_ptr<PendingCall> ModuleHost::callObjectFunction(const Value& handle, const std::string& functionName,
                                                            const Value& arguments) {
  std::string className;
  // The registry answers the class name the object was handed out under, not its C++ type.
  auto object = sharedObjects_->find(handle, &className);
  if (!object) return settled(CallOutcome::rejected("ERR_ARGUMENTS", "Not a shared object held by JavaScript"));
  std::shared_ptr<ModuleDefinition> definition;
  const ClassDefinition* cls = nullptr;
  {
    MutexLock lock(mutex_);
    // Unlike in construct, the destroyed check comes after the handle lookup. An unknown handle on
    // a destroyed host is therefore reported as ERR_ARGUMENTS.
    if (destroyed_) return settled(CallOutcome::rejected("ERR_MODULE_NOT_FOUND", "The module host was destroyed"));
    for (const auto& name : order_) {
      auto it = modules_.find(name);
      if (it == modules_.end()) continue;
      // Matches by class name in registration order. If two modules declare the same class name,
      // the earlier module's functions are used.
      if ((cls = it->second.definition->findClass(className))) {
        definition = it->second.definition;  // keeps the class alive while it runs
        break;
      }
    }
  }
  const ClassFunctionDefinition* fn = cls ? cls->findFunction(functionName) : nullptr;
  if (!fn) {
    return settled(CallOutcome::rejected("ERR_FUNCTION_NOT_FOUND",
                                         "Class '" + className + "' has no function '" + functionName + "'"));
  }
  try {
    auto args = convertClassArguments(functionName, fn->arguments, arguments);
    // The body runs synchronously on the calling thread, so the returned call is settled whether
    // it returns or throws a std::exception.
    return settled(CallOutcome::returned(fn->body(*object, args)));
  } catch (const ModuleException& e) {
    return settled(CallOutcome::rejected(e.code(), e.reason()));
  } catch (const std::exception& e) {
    return settled(CallOutcome::rejected("ERR_UNEXPECTED", e.what()));
  }
}

Subscription ModuleHost::addSharedObjectListener(SharedObjectRegistry::Listener listener) {
  return sharedObjects_->addListener(std::move(listener));
}

}  // namespace platform
