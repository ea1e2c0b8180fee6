/*
 * Ties a module to its host by a weak reference and a name, both set by attach; sendEvent copies
 * them under the lock and emits after releasing it.
 */
#include "platform/modulehost/Module.h"

#include "platform/modulehost/ModuleHost.h"

namespace platform {

void Module::sendEvent(const std::string& name, Value body) {
  std::shared_ptr<ModuleHost> host;
  std::string moduleName;
  {
    MutexLock lock(mutex_);
    host = host_.lock();
    moduleName = name_;
  }
  // Dropped silently when the host is gone or the module was never attached.
  if (host) host->emit(moduleName, name, std::move(body));
}

std::shared_ptr<ModuleHost> Module::host() const {
  MutexLock lock(mutex_);
  return host_.lock();
}

void Module::attach(const std::shared_ptr<ModuleHost>& host, std::string name) {
  MutexLock lock(mutex_);
  host_ = host;
  name_ = std::move(name);
}

}  // namespace platform
