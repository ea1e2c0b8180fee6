#pragma once
// A shared-object class that a module declares: its JavaScript name, the
// native type of its objects, its events, an optional constructor and its
// class functions. Class functions are synchronous and run on the calling
// thread with the object they are called on; their arguments are checked
// and converted as a module function's are (see ModuleDefinition).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/modulehost/ModuleDefinition.h"
#include "platform/modulehost/ModuleException.h"
#include "platform/modulehost/SharedObject.h"

namespace platform {

using ConstructorBody = std::function<std::shared_ptr<SharedObject>(const Arguments&)>;
using ClassFunctionBody = std::function<Value(SharedObject& object, const Arguments&)>;

struct ClassFunctionDefinition {
  std::string name;
  std::vector<ArgumentType> arguments;
  ClassFunctionBody body;
};

class ClassDefinition {
public:
  ClassDefinition(std::string name, std::type_index type) : name_(std::move(name)), type_(type) {}

  ClassDefinition& events(std::vector<std::string> names);
  ClassDefinition& constructor(std::vector<ArgumentType> arguments, ConstructorBody body);
  // `body` receives the object as its own type T.
  template <class T>
  ClassDefinition& function(const std::string& name, std::vector<ArgumentType> arguments,
                            std::function<Value(T&, const Arguments&)> body) {
    functions_[name] = ClassFunctionDefinition{
        name, std::move(arguments), [body = std::move(body), className = name_](SharedObject& object, const Arguments& a) {
          auto* typed = dynamic_cast<T*>(&object);
          if (!typed) throw ModuleException("ERR_ARGUMENTS", "The object is not a " + className);
          return body(*typed, a);
        }};
    return *this;
  }

  const std::string& name() const { return name_; }
  std::type_index type() const { return type_; }
  const std::vector<std::string>& eventNames() const { return events_; }
  bool hasConstructor() const { return static_cast<bool>(constructor_); }
  const std::vector<ArgumentType>& constructorArguments() const { return constructorArguments_; }
  const ConstructorBody& constructorBody() const { return constructor_; }
  const ClassFunctionDefinition* findFunction(const std::string& name) const;

private:
  std::string name_;
  std::type_index type_;
  std::vector<std::string> events_;
  std::vector<ArgumentType> constructorArguments_;
  ConstructorBody constructor_;
  std::map<std::string, ClassFunctionDefinition> functions_;
};

}  // namespace platform
