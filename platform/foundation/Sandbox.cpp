/*
 * Holds the process's sandbox root in a never-destroyed optional behind a never-destroyed mutex,
 * with an atomic generation bumped by each setRoot. root() asks chosenRoot first and makes a
 * temporary folder only when no root is chosen. The path accessors append fixed parts to root().
 */
#include "platform/foundation/Sandbox.h"
#include "platform/locking/Mutex.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace platform {
namespace fs = std::filesystem;
namespace {

// Never destroyed: a worker thread still finishing a download may ask for
// the sandbox while the process exits.
Mutex& rootMutex() {
  static Mutex* mutex = new Mutex;
  return *mutex;
}

std::optional<fs::path>& rootSlot() {
  static auto* root = new std::optional<fs::path>;
  return *root;
}

std::atomic<std::uint64_t> generation{0};

}  // namespace

void Sandbox::setRoot(const fs::path& root) {
  MutexLock lock(rootMutex());
  rootSlot() = fs::absolute(root);
  // Bumped on every call, also when the same root is set again, so the file access reopens its
  // cached root descriptor.
  generation.fetch_add(1);
}

std::uint64_t Sandbox::rootGeneration() { return generation.load(); }

fs::path Sandbox::root() {
  if (auto chosen = chosenRoot()) return *chosen;
  // Made before taking the lock; if another thread stored a root meanwhile, that root wins and
  // this folder stays unused.
  fs::path made = makeTemporaryRoot();
  MutexLock lock(rootMutex());
  if (!rootSlot()) rootSlot() = made;
  return *rootSlot();
}

std::optional<fs::path> Sandbox::chosenRoot() {
  MutexLock lock(rootMutex());
  if (rootSlot()) return *rootSlot();
  // An empty variable counts as unset. A set one is stored, so later changes to the environment
  // are not seen.
  if (const char* env = std::getenv("TESSALY_SANDBOX"); env && *env) {
    rootSlot() = fs::absolute(env);
    return *rootSlot();
  }
  return std::nullopt;
}

fs::path Sandbox::makeTemporaryRoot() {
  std::string pattern = (fs::temp_directory_path() / "tessaly-sandbox-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the created folder's
  // path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a sandbox folder");
  return pattern;
}

fs::path Sandbox::userDefaultsFile() { return root() / "Library" / "Preferences" / "defaults.json"; }
fs::path Sandbox::cachesDirectory() { return root() / "Library" / "Caches"; }
fs::path Sandbox::temporaryDirectory() { return root() / "tmp"; }
fs::path Sandbox::appGroupContainers() { return root() / "AppGroups"; }
fs::path Sandbox::appGroupContainer(const std::string& groupIdentifier) {
  return appGroupContainers() / groupIdentifier;
}
fs::path Sandbox::mainBundle() { return root() / "Bundles" / "Tessaly.app"; }
fs::path Sandbox::frameworkBundle() { return root() / "Bundles" / "Tessaly.app" / "Frameworks" / "TessalyRN.framework"; }
fs::path Sandbox::extensionBundle() { return root() / "Bundles" / "Tessaly.app" / "PlugIns" / "Tickerlet.appex"; }
fs::path Sandbox::backgroundTransfers() { return root() / "Library" / "BackgroundTransfers"; }

}  // namespace platform
