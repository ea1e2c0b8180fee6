#pragma once
// The base of every object that the language runtime can make by class name
// or that takes key-value setting. Objects are shared-owned.
#include <any>
#include <memory>
#include <string>

namespace platform {

class RuntimeObject {
public:
  virtual ~RuntimeObject() = default;
  // Key-value setting; a key the object does not know is ignored.
  virtual void setValueForKey(const std::string& key, std::any value) {}
  virtual std::any valueForKey(const std::string& key) const { return {}; }
  // How the runtime prints the object: "<TypeName>" unless the class says
  // more.
  virtual std::string description() const;
  // The runtime class whose instance methods a message to this object
  // reaches (see ClassRegistry::send); empty for an object that takes no
  // messages. A subclass answers its base's name unless it has its own.
  virtual std::string runtimeClassName() const { return {}; }
};

}  // namespace platform
