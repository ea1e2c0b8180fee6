#include "sim/SandboxLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/foundation/SandboxFileAccess.h"
#include "sim/ScenarioError.h"

namespace sim {

SandboxLock SandboxLock::take(const std::filesystem::path& root) {
  const std::filesystem::path path = root / kSandboxLockFileName;
  // O_NONBLOCK: a FIFO planted there opens at once and is refused below.
  const int fd = platform::SandboxFileAccess::open(path, O_RDWR | O_CREAT | O_NONBLOCK, 0600);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    // Whatever stands there that is not a regular file (a link, a folder, a
    // FIFO, a socket, a device) is damage, however its open failed.
    const platform::FileStatus status = platform::SandboxFileAccess::status(path);
    if (fd >= 0 || (status.error == 0 && status.kind != platform::FileKind::Missing &&
                    status.kind != platform::FileKind::Regular)) {
      throw ScenarioError("damaged sandbox: " + path.string() + " is not a regular file");
    }
    throw ScenarioError("cannot open " + path.string() + ": " + std::strerror(error));
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) throw ScenarioError("sandbox in use: another runner has launched over " + root.string());
    throw ScenarioError("cannot lock " + path.string() + ": " + std::strerror(error));
  }
  return SandboxLock(fd);
}

SandboxLock::SandboxLock(SandboxLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SandboxLock& SandboxLock::operator=(SandboxLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SandboxLock::~SandboxLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace sim
