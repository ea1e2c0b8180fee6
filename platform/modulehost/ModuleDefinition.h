#pragma once
// What a module declares to the host: its JavaScript name, events, functions
// with typed arguments and the queue each runs on, and its lifecycle hooks.
// Arguments are converted before a function runs: a missing required
// argument or a value of the wrong type rejects the call (or throws, for a
// synchronous function) and the body never runs. Optional arguments that are
// missing arrive as null.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/dispatch/TaskQueue.h"
#include "platform/modulehost/Promise.h"

namespace platform {

enum class ValueType { Any, String, Number, Integer, Boolean, Object, Array };

struct ArgumentType {
  ValueType type = ValueType::Any;
  bool optional = false;
};

inline ArgumentType required(ValueType type) { return {type, false}; }
inline ArgumentType optional(ValueType type) { return {type, true}; }

using Arguments = std::vector<Value>;
using SyncBody = std::function<Value(const Arguments&)>;
using AsyncBody = std::function<void(const Arguments&, Promise)>;

struct FunctionDefinition {
  std::string name;
  bool isAsync = false;
  std::vector<ArgumentType> arguments;
  SyncBody syncBody;
  AsyncBody asyncBody;
  // Where an asynchronous function runs; none means the host's call queue.
  // Synchronous functions run on the calling JavaScript thread.
  std::shared_ptr<TaskQueue> queue;

  FunctionDefinition& runOn(std::shared_ptr<TaskQueue> q) {
    queue = std::move(q);
    return *this;
  }
};

// The main queue as a queue a function can run on.
std::shared_ptr<TaskQueue> mainQueueForFunctions();

class ClassDefinition;

class ModuleDefinition {
public:
  explicit ModuleDefinition(std::string name) : name_(std::move(name)) {}

  ModuleDefinition& events(std::vector<std::string> names);
  FunctionDefinition& function(const std::string& name, std::vector<ArgumentType> arguments, SyncBody body);
  FunctionDefinition& asyncFunction(const std::string& name, std::vector<ArgumentType> arguments, AsyncBody body);
  ModuleDefinition& onCreate(std::function<void()> hook);
  ModuleDefinition& onDestroy(std::function<void()> hook);
  ModuleDefinition& onStartObserving(std::function<void()> hook);
  ModuleDefinition& onStopObserving(std::function<void()> hook);
  // A shared-object class whose objects have the native type `type` (see
  // ClassDefinition.h); declared again, the class is replaced.
  ClassDefinition& sharedObjectClass(const std::string& name, std::type_index type);

  const std::string& name() const { return name_; }
  const std::vector<std::string>& eventNames() const { return events_; }
  bool declaresEvent(const std::string& name) const;
  const FunctionDefinition* findFunction(const std::string& name) const;
  std::vector<std::string> functionNames() const;
  const std::function<void()>& createHook() const { return onCreate_; }
  const std::function<void()>& destroyHook() const { return onDestroy_; }
  const std::function<void()>& startObservingHook() const { return onStartObserving_; }
  const std::function<void()>& stopObservingHook() const { return onStopObserving_; }
  const ClassDefinition* findClass(const std::string& name) const;
  const ClassDefinition* findClass(std::type_index type) const;

private:
  std::string name_;
  std::vector<std::string> events_;
  std::map<std::string, FunctionDefinition> functions_;  // node-based: references stay valid
  std::function<void()> onCreate_, onDestroy_, onStartObserving_, onStopObserving_;
  std::map<std::string, std::shared_ptr<ClassDefinition>> classes_;
};

// How deep one argument's objects and arrays may nest; a deeper argument is
// refused like one of the wrong type. Half the JSON reader's bound, so that
// a value that a module keeps inside its own files (a breadcrumb in the
// crash logger's state file) still reads back.
inline constexpr std::size_t kMaxArgumentDepth = kMaxJsonDepth / 2;

// Checks and converts call arguments; throws ModuleException on a mismatch.
// Each argument's depth and type are checked before it is copied.
Arguments convertArguments(const FunctionDefinition& function, const Value& arguments);

}  // namespace platform
