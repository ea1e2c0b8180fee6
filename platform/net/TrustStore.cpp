/*
 * Keeps the installed authorities' PEM path in one process-wide slot behind a mutex; setting
 * replaces or clears it, and reading returns a copy.
 */
#include "platform/net/TrustStore.h"

#include "platform/locking/Mutex.h"

namespace platform {
namespace {

struct Installed {
  Mutex mutex;
  std::optional<std::string> file GUARDED_BY(mutex);
};

Installed& installed() {
  // Never freed, so it stays usable during static destruction.
  static Installed* state = new Installed;
  return *state;
}

}  // namespace

void TrustStore::setInstalledAuthoritiesFile(std::optional<std::string> pemFile) {
  MutexLock lock(installed().mutex);
  installed().file = std::move(pemFile);
}

std::optional<std::string> TrustStore::installedAuthoritiesFile() {
  MutexLock lock(installed().mutex);
  return installed().file;
}

}  // namespace platform
