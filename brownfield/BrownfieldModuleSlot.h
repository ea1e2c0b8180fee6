#pragma once
// The live JavaScript module that a brownfield store reaches, held strongly
// from the module's hook that sets it to the hook that clears it. Its lock
// guards only the reference and is a leaf, never held with another lock; a
// module that leaves the slot is released outside it. Safe from any thread.
#include <memory>
#include <utility>

#include "platform/locking/Mutex.h"

namespace tessaly {

template <class Module>
class BrownfieldModuleSlot {
public:
  std::shared_ptr<Module> get() const EXCLUDES(mutex_) {
    platform::MutexLock lock(mutex_);
    return module_;
  }

  void set(std::shared_ptr<Module> module) EXCLUDES(mutex_) {
    {
      platform::MutexLock lock(mutex_);
      std::swap(module_, module);
    }
    // `module` now holds the previous one, released here.
  }

  // Clears it only while it holds `module`: another instance may have taken
  // the place since.
  void clear(const Module* module) EXCLUDES(mutex_) {
    std::shared_ptr<Module> cleared;
    {
      platform::MutexLock lock(mutex_);
      if (module_.get() == module) cleared = std::move(module_);
    }
    // `cleared` is released here.
  }

private:
  mutable platform::Mutex mutex_;
  std::shared_ptr<Module> module_ GUARDED_BY(mutex_);
};

}  // namespace tessaly
