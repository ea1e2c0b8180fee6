/*
 * Keeps a process-wide table from class name to RuntimeClass and dispatches calls through it. A
 * RuntimeClass holds its class and instance methods in maps behind its own mutex; method lookups
 * hand out copies, so an implementation runs with no lock held and may itself add or replace
 * methods. perform() calls a class method by class name, send() an instance method by the
 * receiver's runtimeClassName(), and both look the class up afresh on every call. std::nullopt
 * from either means no class or no method; a method that ran returns its std::any, which may be
 * empty.
 */
#include "platform/runtime/ClassRegistry.h"

namespace platform {
namespace {

struct Registry {
  Mutex mutex;
  std::map<std::string, std::shared_ptr<RuntimeClass>> classes GUARDED_BY(mutex);
};

Registry& registry() {
  // Allocated once and never freed, so no static destructor runs for the table.
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

bool RuntimeClass::hasClassMethod(const std::string& selector) const {
  MutexLock lock(mutex_);
  return classMethods_.count(selector) > 0;
}

std::optional<MethodImplementation> RuntimeClass::classMethod(const std::string& selector) const {
  MutexLock lock(mutex_);
  auto it = classMethods_.find(selector);
  if (it == classMethods_.end()) return std::nullopt;
  // Returns a copy made under the lock, so the caller can invoke it after the lock is released.
  return it->second;
}

void RuntimeClass::addClassMethod(const std::string& selector, MethodImplementation implementation) {
  MutexLock lock(mutex_);
  // Overwrites an existing method of the same selector silently; replaceClassMethod() is the one
  // that returns what it replaced.
  classMethods_[selector] = std::move(implementation);
}

std::optional<MethodImplementation> RuntimeClass::replaceClassMethod(const std::string& selector,
                                                                     MethodImplementation implementation) {
  MutexLock lock(mutex_);
  std::optional<MethodImplementation> previous;
  // Moving the old implementation out is harmless because the slot is overwritten right after;
  // with no entry the result stays std::nullopt.
  if (auto it = classMethods_.find(selector); it != classMethods_.end()) previous = std::move(it->second);
  classMethods_[selector] = std::move(implementation);
  return previous;
}

bool RuntimeClass::instancesRespondToSelector(const std::string& selector) const {
  MutexLock lock(mutex_);
  return instanceMethods_.count(selector) > 0;
}

std::optional<InstanceMethodImplementation> RuntimeClass::instanceMethod(const std::string& selector) const {
  MutexLock lock(mutex_);
  auto it = instanceMethods_.find(selector);
  if (it == instanceMethods_.end()) return std::nullopt;
  return it->second;
}

void RuntimeClass::addInstanceMethod(const std::string& selector, InstanceMethodImplementation implementation) {
  MutexLock lock(mutex_);
  instanceMethods_[selector] = std::move(implementation);
}

// A class registered without a factory makes no instances.
std::shared_ptr<RuntimeObject> RuntimeClass::makeInstance() const { return factory_ ? factory_() : nullptr; }

std::shared_ptr<RuntimeClass> ClassRegistry::registerClass(const std::string& name, InstanceFactory factory,
                                                           std::string bundlePath) {
  // The class is built before the registry lock is taken.
  auto cls = std::make_shared<RuntimeClass>(name, std::move(factory), std::move(bundlePath));
  auto& r = registry();
  MutexLock lock(r.mutex);
  // A second registration under the same name replaces the first in the table; anyone already
  // holding the old class keeps using it.
  r.classes[name] = cls;
  return cls;
}

std::shared_ptr<RuntimeClass> ClassRegistry::lookup(const std::string& name) {
  auto& r = registry();
  MutexLock lock(r.mutex);
  auto it = r.classes.find(name);
  return it == r.classes.end() ? nullptr : it->second;
}

void ClassRegistry::unregisterClass(const std::string& name) {
  auto& r = registry();
  MutexLock lock(r.mutex);
  // Erasing an unknown name does nothing; holders of the class keep it alive.
  r.classes.erase(name);
}

std::optional<std::any> ClassRegistry::perform(const std::string& className, const std::string& selector,
                                               const MethodArguments& arguments) {
  auto cls = lookup(className);
  if (!cls) return std::nullopt;
  auto implementation = cls->classMethod(selector);
  if (!implementation) return std::nullopt;
  // The class itself is passed as the first argument.
  return (*implementation)(cls, selector, arguments);
}

std::optional<std::any> ClassRegistry::send(const std::shared_ptr<RuntimeObject>& receiver, const std::string& selector,
                                            const MethodArguments& arguments) {
  if (!receiver) return std::nullopt;
  // Dispatch goes by the name the object reports, so registering a new class under that name
  // changes which methods it answers.
  auto cls = lookup(receiver->runtimeClassName());
  if (!cls) return std::nullopt;
  auto implementation = cls->instanceMethod(selector);
  if (!implementation) return std::nullopt;
  return (*implementation)(receiver, selector, arguments);
}

}  // namespace platform
