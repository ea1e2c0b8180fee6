#include "platform/foundation/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <sstream>

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SandboxFileAccess.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

int writeAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

std::string temporarySuffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::ostringstream out;
  out << std::hex << generator();
  return out.str();
}

}  // namespace

std::string temporaryPrefixOf(const std::string& fileName) { return fileName + ".tmp-"; }

int FileManager::writeFile(const fs::path& path, std::string_view bytes, WriteDurability durability) {
  const bool synced = durability == WriteDurability::Synced;
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  if (const int error = SandboxFileAccess::makeFolders(dir); error != 0) return error;
  const fs::path temp = dir / (temporaryPrefixOf(path.filename().string()) + temporarySuffix());
  const int fd = SandboxFileAccess::open(temp, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return errno;
  int error = writeAll(fd, bytes);
  if (error == 0 && synced && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) error = SandboxFileAccess::rename(temp, path);
  if (error != 0) {
    SandboxFileAccess::remove(temp);
    return error;
  }
  if (synced) SandboxFileAccess::syncFolder(dir);
  return 0;
}

bool FileManager::writeAtomically(const fs::path& path, std::string_view bytes, WriteDurability durability) {
  return writeFile(path, bytes, durability) == 0;
}

FileRead FileManager::read(const fs::path& path) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and
  // fstat then refuses it. A link at any component beneath the sandbox
  // root (at the last one elsewhere) fails with ELOOP.
  const int fd = SandboxFileAccess::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    // ELOOP from the file's own place, not from a folder on the way.
    const bool linkInPlace = error == ELOOP && SandboxFileAccess::status(path).kind == FileKind::Link;
    return {std::nullopt, error, linkInPlace};
  }
  const auto refuse = [fd](int error, bool refused = false) {
    ::close(fd);
    return FileRead{std::nullopt, error, refused};
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) return refuse(errno);
  if (S_ISDIR(info.st_mode)) return refuse(EISDIR, true);
  if (!S_ISREG(info.st_mode)) return refuse(EINVAL, true);
  if (static_cast<std::uint64_t>(info.st_size) > kMaxReadFileBytes) return refuse(EFBIG, true);
  // Plain reads, so that a read error is a failure and never an empty file;
  // a file that grows past the cap while it is read is refused too.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return refuse(errno);
    }
    bytes.append(chunk, static_cast<size_t>(n));
    if (bytes.size() > kMaxReadFileBytes) return refuse(EFBIG, true);
  }
  ::close(fd);
  return {std::move(bytes), 0};
}

std::optional<std::string> FileManager::readFile(const fs::path& path) { return read(path).bytes; }

bool FileManager::fileExists(const fs::path& path) {
  const FileStatus status = SandboxFileAccess::status(path);
  return status.error != 0 || status.kind != FileKind::Missing;
}

bool FileManager::createDirectories(const fs::path& path) { return SandboxFileAccess::makeFolders(path) == 0; }

bool FileManager::moveReplacing(const fs::path& from, const fs::path& to) {
  const int error = SandboxFileAccess::rename(from, to);
  if (error == 0) {
    SandboxFileAccess::syncFolder(to.parent_path());
    return true;
  }
  if (error != EXDEV) return false;
  // Different file systems: copy next to the target, then rename into place.
  auto bytes = readFile(from);
  if (!bytes || !writeAtomically(to, *bytes)) return false;
  SandboxFileAccess::remove(from);
  return true;
}

std::optional<FileAttributes> FileManager::attributes(const fs::path& path) {
  const FileStatus status = SandboxFileAccess::status(path);
  if (status.error != 0 || status.kind == FileKind::Missing) return std::nullopt;
  return FileAttributes{status.size, status.modificationMs};
}

fs::path FileManager::cachesDirectory() {
  fs::path dir = Sandbox::cachesDirectory();
  createDirectories(dir);
  return dir;
}

std::optional<fs::path> FileManager::containerPath(const std::string& groupIdentifier) {
  fs::path dir = Sandbox::appGroupContainer(groupIdentifier);
  // Only a missing folder is no container: whatever else stands there (a
  // link swapped in) fails each operation on it with the file system's reason.
  const FileStatus status = SandboxFileAccess::status(dir);
  if (status.error == 0 && status.kind == FileKind::Missing) return std::nullopt;
  return dir;
}

}  // namespace platform
