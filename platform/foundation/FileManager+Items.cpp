#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/DirectorySync.h"
#include "platform/foundation/FileManager.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Cocoa's file error codes for the failures that matter here.
constexpr std::int64_t kFileWriteUnknownError = 512;
constexpr std::int64_t kFileWriteFileExistsError = 516;
constexpr std::int64_t kFileNoSuchFileError = 4;
constexpr std::int64_t kFileWriteNoPermissionError = 513;

Error fileError(int errorNumber, const fs::path& path, const char* action) {
  std::int64_t code = kFileWriteUnknownError;
  if (errorNumber == EEXIST || errorNumber == ENOTEMPTY || errorNumber == EISDIR) code = kFileWriteFileExistsError;
  if (errorNumber == ENOENT) code = kFileNoSuchFileError;
  if (errorNumber == EACCES || errorNumber == EPERM) code = kFileWriteNoPermissionError;
  return Error{kFileErrorDomain, code,
               "The file \"" + path.filename().string() + "\" couldn't be " + action + ": " +
                   std::strerror(errorNumber) + "."};
}

}  // namespace

bool FileManager::isRegularFile(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileManager::removeFile(const fs::path& path) {
  return isRegularFile(path) && ::unlink(path.c_str()) == 0;
}

std::optional<Error> FileManager::moveItem(const fs::path& from, const fs::path& to) {
  // RENAME_NOREPLACE: whatever appears at `to` meanwhile is never clobbered.
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return fileError(errno, to, "moved into place");
  }
  syncDirectory(to.parent_path());
  return std::nullopt;
}

std::optional<Error> FileManager::replaceItem(const fs::path& original, const fs::path& replacement) {
  struct stat st {};
  if (::lstat(original.c_str(), &st) != 0) return fileError(errno, original, "replaced");
  if (::rename(replacement.c_str(), original.c_str()) != 0) return fileError(errno, original, "replaced");
  syncDirectory(original.parent_path());
  return std::nullopt;
}

}  // namespace platform
