/*
 * Builds a module's declaration and checks call arguments against it. Functions, hooks and classes
 * are stored by name, a later declaration of the same name replacing the earlier one, and the
 * function builders return references into node-based maps so runOn can be chained.
 * convertArguments walks the declared argument list, pairing each slot with the given value or a
 * null when missing, and checks depth, presence and type in that order, throwing ModuleException
 * with code ERR_ARGUMENTS on the first failure.
 */
#include "platform/modulehost/ModuleDefinition.h"

#include <cmath>

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/modulehost/ClassDefinition.h"

namespace platform {
namespace {

const char* typeName(ValueType type) {
  switch (type) {
    case ValueType::Any: return "any";
    case ValueType::String: return "string";
    case ValueType::Number: return "number";
    case ValueType::Integer: return "integer";
    case ValueType::Boolean: return "boolean";
    case ValueType::Object: return "object";
    case ValueType::Array: return "array";
  }
  // Reached only for a value outside the listed enumerators, such as an integer cast to ValueType.
  VERIFY_NOT_REACHED(type);
}

bool matches(ValueType type, const Value& value) {
  switch (type) {
    case ValueType::Any: return true;
    case ValueType::String: return value.is_string();
    case ValueType::Number: return value.is_number();
    case ValueType::Integer:
      // Integer also accepts whole-valued floats: 3.0 passes, 3.5 fails, and NaN and infinities
      // fail the isfinite check.
      if (value.is_number_integer()) return true;
      if (value.is_number_float()) {
        const double d = value.get<double>();
        return std::isfinite(d) && std::trunc(d) == d;
      }
      return false;
    case ValueType::Boolean: return value.is_boolean();
    case ValueType::Object: return value.is_object();
    case ValueType::Array: return value.is_array();
  }
  VERIFY_NOT_REACHED(type);
}

}  // namespace

std::shared_ptr<TaskQueue> mainQueueForFunctions() { return MainQueue::shared().owner(); }

ModuleDefinition& ModuleDefinition::events(std::vector<std::string> names) {
  events_.insert(events_.end(), names.begin(), names.end());
  return *this;
}

FunctionDefinition& ModuleDefinition::function(const std::string& name, std::vector<ArgumentType> arguments,
                                               SyncBody body) {
  // operator[] creates or reuses the slot, so redeclaring a name replaces its definition; the
  // returned reference stays valid because map nodes never move.
  auto& fn = functions_[name];
  fn = FunctionDefinition{name, false, std::move(arguments), std::move(body), nullptr, nullptr};
  return fn;
}

FunctionDefinition& ModuleDefinition::asyncFunction(const std::string& name, std::vector<ArgumentType> arguments,
                                                    AsyncBody body) {
  auto& fn = functions_[name];
  // isAsync is true and only asyncBody is set; queue starts empty, meaning the host's call queue
  // until runOn sets one.
  fn = FunctionDefinition{name, true, std::move(arguments), nullptr, std::move(body), nullptr};
  return fn;
}

ModuleDefinition& ModuleDefinition::onCreate(std::function<void()> hook) {
  onCreate_ = std::move(hook);
  return *this;
}
ModuleDefinition& ModuleDefinition::onDestroy(std::function<void()> hook) {
  onDestroy_ = std::move(hook);
  return *this;
}
ModuleDefinition& ModuleDefinition::onStartObserving(std::function<void()> hook) {
  onStartObserving_ = std::move(hook);
  return *this;
}
ModuleDefinition& ModuleDefinition::onStopObserving(std::function<void()> hook) {
  onStopObserving_ = std::move(hook);
  return *this;
}

ClassDefinition& ModuleDefinition::sharedObjectClass(const std::string& name, std::type_index type) {
  auto& cls = classes_[name];
  // A fresh ClassDefinition replaces any earlier one of this name, dropping its functions and
  // events.
  cls = std::make_shared<ClassDefinition>(name, type);
  return *cls;
}

const ClassDefinition* ModuleDefinition::findClass(const std::string& name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second.get();
}

// Linear scan in name order; when two classes share a type, the one whose name sorts first wins.
const ClassDefinition* ModuleDefinition::findClass(std::type_index type) const {
  for (const auto& [name, cls] : classes_) {
    if (cls->type() == type) return cls.get();
  }
  return nullptr;
}

bool ModuleDefinition::declaresEvent(const std::string& name) const {
  for (const auto& e : events_) {
    if (e == name) return true;
  }
  return false;
}

const FunctionDefinition* ModuleDefinition::findFunction(const std::string& name) const {
  auto it = functions_.find(name);
  return it == functions_.end() ? nullptr : &it->second;
}

std::vector<std::string> ModuleDefinition::functionNames() const {
  std::vector<std::string> names;
  for (const auto& [name, fn] : functions_) names.push_back(name);
  return names;
}

Arguments convertArguments(const FunctionDefinition& function, const Value& arguments) {
  // Null counts as an empty argument list; any other non-array value is refused.
  if (!arguments.is_null() && !arguments.is_array()) {
    throw ModuleException("ERR_ARGUMENTS", "Arguments of '" + function.name + "' must be an array");
  }
  const size_t given = arguments.is_array() ? arguments.size() : 0;
  // Fewer arguments than declared are allowed and the rest read as missing; more are not. Example:
  // two declared and three given throws "takes 2 arguments, received 3".
  if (given > function.arguments.size()) {
    throw ModuleException("ERR_ARGUMENTS", "Function '" + function.name + "' takes " +
                                               std::to_string(function.arguments.size()) + " arguments, received " +
                                               std::to_string(given));
  }
  // kMissing reads as null, so a missing argument takes the same path below as an explicit null.
  static const Value kMissing;
  Arguments converted;
  for (size_t i = 0; i < function.arguments.size(); ++i) {
    const ArgumentType& expected = function.arguments[i];
    // Checked in place and copied only once accepted: a copy recurses.
    const Value& value = i < given ? arguments[i] : kMissing;
    // Depth is checked first, so an over-deep value is refused before any copy or type check
    // touches it.
    if (jsonDepthExceeds(value, kMaxArgumentDepth)) {
      throw ModuleException("ERR_ARGUMENTS", "Argument " + std::to_string(i) + " of '" + function.name +
                                                 "' is nested deeper than " + std::to_string(kMaxArgumentDepth) +
                                                 " levels");
    }
    // Any accepts null as a value; for other types null means absent. Example: an optional String
    // given null pushes null, while a required String throws "is required (string)".
    if (value.is_null() && expected.type != ValueType::Any) {
      if (expected.optional) {
        converted.push_back(nullptr);
        continue;
      }
      throw ModuleException("ERR_ARGUMENTS", "Argument " + std::to_string(i) + " of '" + function.name +
                                                 "' is required (" + typeName(expected.type) + ")");
    }
    if (!matches(expected.type, value)) {
      throw ModuleException("ERR_ARGUMENTS", "Argument " + std::to_string(i) + " of '" + function.name +
                                                 "' must be of type " + typeName(expected.type) + ", got " +
                                                 value.type_name());
    }
    converted.push_back(value);
  }
  return converted;
}

}  // namespace platform
