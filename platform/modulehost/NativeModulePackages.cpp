/*
 * Keeps a process-wide list of module classes under a mutex. add replaces any class of the same
 * name and appends the new one, and all returns a copy.
 */
#include "platform/modulehost/NativeModulePackages.h"

#include <algorithm>

#include "platform/locking/Mutex.h"

namespace platform {
namespace {

struct Packages {
  Mutex mutex;
  std::vector<ModuleClass> classes GUARDED_BY(mutex);
};

Packages& packages() {
  static auto* p = new Packages;
  return *p;
}

}  // namespace

void NativeModulePackages::add(ModuleClass moduleClass) {
  auto& p = packages();
  MutexLock lock(p.mutex);
  // Erasing before appending moves a replaced class to the end. For example, adding A, B and then
  // A again yields B, A.
  std::erase_if(p.classes, [&](const ModuleClass& c) { return c.className == moduleClass.className; });
  p.classes.push_back(std::move(moduleClass));
}

std::vector<ModuleClass> NativeModulePackages::all() {
  auto& p = packages();
  MutexLock lock(p.mutex);
  return p.classes;
}

}  // namespace platform
