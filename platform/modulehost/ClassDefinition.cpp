/*
 * Builder methods for a shared-object class; each returns the definition so calls chain, and
 * findFunction looks functions up by name.
 */
#include "platform/modulehost/ClassDefinition.h"

namespace platform {

ClassDefinition& ClassDefinition::events(std::vector<std::string> names) {
  // Appends: names given across several calls accumulate, duplicates included.
  events_.insert(events_.end(), names.begin(), names.end());
  return *this;
}

ClassDefinition& ClassDefinition::constructor(std::vector<ArgumentType> arguments, ConstructorBody body) {
  constructorArguments_ = std::move(arguments);
  constructor_ = std::move(body);
  return *this;
}

const ClassFunctionDefinition* ClassDefinition::findFunction(const std::string& name) const {
  auto it = functions_.find(name);
  return it == functions_.end() ? nullptr : &it->second;
}

}  // namespace platform
