#pragma once
// The language runtime's classes by name. A class has class methods by
// selector name, whose implementations can be read and replaced, may make
// instances, and may have instance methods, which messages to its instances
// reach (send(): the receiver names its class, RuntimeObject::runtimeClassName).
// The system reaches classes it does not link (host and
// vendor classes, the module provider) only through here; tests and the
// runner register recording fakes. Registration usually happens at load time
// (a static ClassRegistration). Safe from any thread; implementations are
// called outside the registry's lock.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/locking/Mutex.h"
#include "platform/runtime/RuntimeObject.h"
#include "platform/locking/Mutex.h"

namespace platform {

class RuntimeClass;
using MethodArguments = std::vector<std::any>;
// An implementation receives the class it was called on, the selector and the
// method's own arguments, whose types caller and method agree on.
using MethodImplementation =
    std::function<std::any(const std::shared_ptr<RuntimeClass>&, const std::string& selector, const MethodArguments&)>;
// An instance method receives the object the message was sent to.
using InstanceMethodImplementation = std::function<std::any(
    const std::shared_ptr<RuntimeObject>& receiver, const std::string& selector, const MethodArguments&)>;
using InstanceFactory = std::function<std::shared_ptr<RuntimeObject>()>;

class RuntimeClass {
public:
  RuntimeClass(std::string name, InstanceFactory factory, std::string bundlePath)
      : name_(std::move(name)), factory_(std::move(factory)), bundlePath_(std::move(bundlePath)) {}

  const std::string& name() const { return name_; }
  // The bundle that holds the class ("" when the class is not in a bundle).
  const std::string& bundlePath() const { return bundlePath_; }

  bool hasClassMethod(const std::string& selector) const;
  std::optional<MethodImplementation> classMethod(const std::string& selector) const;
  void addClassMethod(const std::string& selector, MethodImplementation implementation);
  // Replaces an implementation and returns the one it replaced (none when the
  // method did not exist; it is added then).
  std::optional<MethodImplementation> replaceClassMethod(const std::string& selector, MethodImplementation implementation);

  bool instancesRespondToSelector(const std::string& selector) const;
  std::optional<InstanceMethodImplementation> instanceMethod(const std::string& selector) const;
  void addInstanceMethod(const std::string& selector, InstanceMethodImplementation implementation);

  // Makes an instance; none when the class cannot make instances.
  std::shared_ptr<RuntimeObject> makeInstance() const;

private:
  const std::string name_;
  const InstanceFactory factory_;
  const std::string bundlePath_;
  mutable Mutex mutex_;
  std::map<std::string, MethodImplementation> classMethods_ GUARDED_BY(mutex_);
  std::map<std::string, InstanceMethodImplementation> instanceMethods_ GUARDED_BY(mutex_);
};

class ClassRegistry {
public:
  static std::shared_ptr<RuntimeClass> registerClass(const std::string& name, InstanceFactory factory = nullptr,
                                                     std::string bundlePath = "");
  static std::shared_ptr<RuntimeClass> lookup(const std::string& name);
  static void unregisterClass(const std::string& name);

  // Performs a class method with the given arguments; none when the class or
  // the method is missing.
  static std::optional<std::any> perform(const std::string& className, const std::string& selector,
                                         const MethodArguments& arguments = {});
  // Sends a message to an object: the instance method of the receiver's
  // class. None when the receiver is null, names no registered class, or its
  // class has no such instance method. Runs on the caller's thread.
  static std::optional<std::any> send(const std::shared_ptr<RuntimeObject>& receiver, const std::string& selector,
                                      const MethodArguments& arguments = {});
};

// Registers a class when the library that defines it is loaded.
struct ClassRegistration {
  ClassRegistration(const std::string& name, InstanceFactory factory, std::string bundlePath = "") {
    ClassRegistry::registerClass(name, std::move(factory), std::move(bundlePath));
  }
};

}  // namespace platform
