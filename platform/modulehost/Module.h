#pragma once
// The base of every JavaScript module. The host calls definition() once when
// it takes the module in, then runs its create hook. The host holds the
// module until it runs its destroy hook; whatever else holds it (a task that
// watches a stream holds its module) keeps it alive after that. sendEvent may
// be called from any thread;
// the event reaches JavaScript listeners on the sending thread, after the
// module has sent it (never under the module's own locks: callers must not
// hold them).
#include <memory>
#include <mutex>
#include <string>

#include "platform/modulehost/ModuleDefinition.h"
#include "platform/locking/Mutex.h"

namespace platform {

class ModuleHost;

class Module : public std::enable_shared_from_this<Module> {
public:
  virtual ~Module() = default;
  virtual ModuleDefinition definition() = 0;

  void sendEvent(const std::string& name, Value body = Value::object());
  std::shared_ptr<ModuleHost> host() const;

private:
  friend class ModuleHost;
  void attach(const std::shared_ptr<ModuleHost>& host, std::string name);

  mutable Mutex mutex_;
  std::weak_ptr<ModuleHost> host_ GUARDED_BY(mutex_);
  std::string name_ GUARDED_BY(mutex_);
};

// A module class as the provider lists it.
struct ModuleClass {
  std::string className;
  std::function<std::shared_ptr<Module>()> make;
};

}  // namespace platform
