#pragma once
// Things an attacker or a stray tool can leave where the system expects one
// of its own files, and a guard that turns a read blocked on a FIFO into a
// test failure instead of a hang.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/locking/Mutex.h"

namespace platform::testing {

enum class PlantedFile {
  Fifo,            // a named pipe nobody writes to
  LinkToFile,      // a symbolic link to a well-formed file elsewhere
  LinkToZero,      // a symbolic link to the zero device
  LargerThanCap,   // a well-formed file padded to one byte above the read cap
};

struct PlantedCase {
  const char* name;  // also usable as a test or file name
  PlantedFile kind;
};
inline constexpr PlantedCase kPlantedFiles[] = {
    {"Fifo", PlantedFile::Fifo},
    {"LinkToFile", PlantedFile::LinkToFile},
    {"LinkToZero", PlantedFile::LinkToZero},
    {"LargerThanCap", PlantedFile::LargerThanCap},
};
inline void PrintTo(const PlantedCase& planted, std::ostream* out) { *out << planted.name; }

// Replaces whatever is at `path`. A link to a file points at a sibling
// "<name>.elsewhere" holding `wellFormed`; the large file starts with it.
void plant(PlantedFile kind, const std::filesystem::path& path, const std::string& wellFormed);
// Replaces whatever is at `path` (a folder with its contents) by a symbolic
// link to `target`.
void plantLink(const std::filesystem::path& path, const std::filesystem::path& target);

// Everything under `folder`, to compare before and after a run: each entry
// by its relative path, with a folder's, a regular file's bytes or a link's
// target (links are never followed).
std::map<std::string, std::string> treeOf(const std::filesystem::path& folder);

// While alive, watches the FIFOs at `paths`: once `patience` has passed it
// opens each for writing and closes it again, so that a reader blocked on
// one sees the end of the file and the test goes on. released() tells
// whether that was ever needed.
class FifoRelease {
public:
  explicit FifoRelease(std::vector<std::filesystem::path> paths,
                       std::chrono::milliseconds patience = std::chrono::seconds(3));
  ~FifoRelease();
  FifoRelease(const FifoRelease&) = delete;
  FifoRelease& operator=(const FifoRelease&) = delete;

  bool released() const { return released_.load(); }

private:
  std::vector<std::filesystem::path> paths_;
  platform::Mutex mutex_;
  std::condition_variable_any stop_;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::atomic<bool> released_{false};
  std::thread watcher_;
};

}  // namespace platform::testing
