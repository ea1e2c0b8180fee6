/*
 * Plants odd entries where a test expects a regular file, snapshots a folder without following
 * links, and runs a watcher thread that unblocks readers stuck on planted FIFOs. plant() and
 * plantLink() first clear the path and make its parent, so they may be called again on the same
 * path. The FifoRelease thread shares stopping_ with the destructor under mutex_ and reports
 * through the atomic released_.
 */
#include "platform/testing/PlantedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/foundation/FileManager.h"

namespace platform::testing {
namespace fs = std::filesystem;

void plant(PlantedFile kind, const fs::path& path, const std::string& wellFormed) {
  std::error_code ec;
  // Errors are ignored so that a missing path is fine; create_symlink below has no error_code
  // overload and throws if the path still cannot be made.
  fs::remove_all(path, ec);
  fs::create_directories(path.parent_path(), ec);
  switch (kind) {
    case PlantedFile::Fifo:
      if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO");
      return;
    case PlantedFile::LinkToFile: {
      const fs::path target = path.string() + ".elsewhere";
      FileManager::writeAtomically(target, wellFormed);
      fs::create_symlink(target, path);
      return;
    }
    case PlantedFile::LinkToZero:
      fs::create_symlink("/dev/zero", path);
      return;
    case PlantedFile::LargerThanCap: {
      // Trailing blanks keep it well-formed JSON, so only the cap refuses it.
      std::string bytes = wellFormed;
      bytes.resize(kMaxReadFileBytes + 1, ' ');
      FileManager::writeAtomically(path, bytes);
      return;
    }
  }
}

void plantLink(const fs::path& path, const fs::path& target) {
  std::error_code ec;
  fs::remove_all(path, ec);
  fs::create_directories(path.parent_path(), ec);
  fs::create_symlink(target, path);
}

std::map<std::string, std::string> treeOf(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  // Iteration stops quietly at the first error, so an unreadable subfolder yields a partial map,
  // not an exception.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = fs::relative(it->path(), folder).string();
    // symlink_status describes the link itself, so a link is recorded by its target and never
    // entered or read through.
    const auto type = it->symlink_status().type();
    if (type == fs::file_type::symlink) {
      tree[name] = "link to " + fs::read_symlink(it->path()).string();
    } else if (type == fs::file_type::regular) {
      tree[name] = "file " + FileManager::readFile(it->path()).value_or("(unreadable)");
    } else {
      tree[name] = type == fs::file_type::directory ? "folder" : "other";
    }
  }
  return tree;
}

FifoRelease::FifoRelease(std::vector<fs::path> paths, std::chrono::milliseconds patience)
    : paths_(std::move(paths)) {
  watcher_ = std::thread([this, patience] {
    MutexLock lock(mutex_);
    // A stop within the first patience ends the thread before any FIFO is touched; the predicate
    // form also absorbs spurious wake-ups.
    if (stop_.wait_for(lock, patience, [this]() REQUIRES(mutex_) { return stopping_; })) return;
    while (!stopping_) {
      for (const auto& path : paths_) {
        struct stat info {};
        // Missing paths and anything but a FIFO are skipped; lstat does not follow links, so a
        // link to a FIFO is skipped too.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) continue;
        // Succeeds only while a reader has it open (or waits to).
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        // A non-blocking write open fails while no reader has the FIFO open, so only a waiting
        // reader leads here, and closing the write end gives it end of file.
        if (fd >= 0) {
          released_.store(true);
          ::close(fd);
        }
      }
      stop_.wait_for(lock, std::chrono::milliseconds(50), [this]() REQUIRES(mutex_) { return stopping_; });
    }
  });
}

FifoRelease::~FifoRelease() {
  {
    MutexLock lock(mutex_);
    // Set under the mutex so the watcher cannot test the predicate and then miss the notification.
    stopping_ = true;
  }
  stop_.notify_all();
  watcher_.join();
}

}  // namespace platform::testing
