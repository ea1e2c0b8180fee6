#include "platform/foundation/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <sstream>

#include "platform/foundation/DirectorySync.h"
#include "platform/foundation/Sandbox.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

bool writeAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::string temporarySuffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::ostringstream out;
  out << ".tmp-" << std::hex << generator();
  return out.str();
}

}  // namespace

void syncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool FileManager::writeAtomically(const fs::path& path, std::string_view bytes, WriteDurability durability) {
  const bool synced = durability == WriteDurability::Synced;
  std::error_code ec;
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  fs::create_directories(dir, ec);
  const fs::path temp = dir / (path.filename().string() + temporarySuffix());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes) && (!synced || ::fsync(fd) == 0);
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  if (synced) syncDirectory(dir);
  return true;
}

std::optional<std::string> FileManager::readFile(const fs::path& path) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and
  // fstat then refuses it. O_NOFOLLOW: a link fails with ELOOP.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > kMaxReadFileBytes) {
    ::close(fd);
    return std::nullopt;
  }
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
      ::close(fd);
      return std::nullopt;
    }
    bytes.append(chunk, static_cast<size_t>(n));
    if (bytes.size() > kMaxReadFileBytes) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return bytes;
}

bool FileManager::fileExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool FileManager::createDirectories(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return !ec && fs::is_directory(path, ec);
}

bool FileManager::moveReplacing(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) {
    syncDirectory(to.parent_path());
    return true;
  }
  // Different file systems: copy next to the target, then rename into place.
  auto bytes = readFile(from);
  if (!bytes || !writeAtomically(to, *bytes)) return false;
  fs::remove(from, ec);
  return true;
}

std::optional<FileAttributes> FileManager::attributes(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileAttributes attrs;
  attrs.size = static_cast<std::uintmax_t>(st.st_size);
  attrs.modificationMs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return attrs;
}

fs::path FileManager::cachesDirectory() {
  fs::path dir = Sandbox::cachesDirectory();
  createDirectories(dir);
  return dir;
}

std::optional<fs::path> FileManager::containerPath(const std::string& groupIdentifier) {
  fs::path dir = Sandbox::appGroupContainer(groupIdentifier);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

}  // namespace platform
