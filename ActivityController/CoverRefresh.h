#pragma once
// One refresh of the running activities after a background download saved a
// cover. It holds one entry of the background session's group until it
// ends; finish() ends it, exactly once however often and from whichever
// threads it is called (the module's finish closure, the module's destroy
// hook and the 20-second timer race for it).
#include <memory>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/locking/Mutex.h"

namespace tessaly {

class CoverRefresh {
public:
  explicit CoverRefresh(std::shared_ptr<platform::DispatchGroup> group);
  void finish() EXCLUDES(lock_);

private:
  platform::Mutex lock_;
  std::shared_ptr<platform::DispatchGroup> group_ GUARDED_BY(lock_);
};

}  // namespace tessaly
