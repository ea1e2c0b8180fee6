/*
 * Carries out the file manager's item operations through the sandbox's file access: checks of what
 * stands at a path, removal of regular files and leftover temporaries, and renames that either
 * refuse an existing target or require one. Failed renames and status checks come back as Error
 * values whose code fileError picks from the errno. After each successful rename the target's
 * folder is synced.
 */
#include <fcntl.h>
#include <linux/fs.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/SandboxFileAccess.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Cocoa's file error codes for the failures that matter here.
constexpr std::int64_t kFileWriteUnknownError = 512;
constexpr std::int64_t kFileWriteFileExistsError = 516;
constexpr std::int64_t kFileNoSuchFileError = 4;
constexpr std::int64_t kFileWriteNoPermissionError = 513;

// The errno sets are disjoint, so at most one code is chosen: ENOENT gives 4, EPERM gives 513, and
// an errno in no set, such as EXDEV, stays 512.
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
  return SandboxFileAccess::status(path).kind == FileKind::Regular;
}

bool FileManager::removeFile(const fs::path& path) {
  return isRegularFile(path) && SandboxFileAccess::remove(path) == 0;
}

void FileManager::removeTemporariesOf(const fs::path& file) {
  const fs::path folder = file.parent_path();
  const std::string prefix = temporaryPrefixOf(file.filename().string());
  std::vector<FolderEntry> entries;
  // A folder that cannot be listed leaves nothing removed and reports nothing.
  if (SandboxFileAccess::list(folder, entries) != 0) return;
  for (const auto& entry : entries) {
    if (entry.kind != FileKind::Regular && entry.kind != FileKind::Link) continue;
    // The name must be longer than the prefix: for file "a.json", "a.json.tmp-3f" goes, but
    // "a.json.tmp-" alone stays.
    if (entry.name.size() > prefix.size() && entry.name.compare(0, prefix.size(), prefix) == 0) {
      // Checked again by the removal itself: never a folder.
      SandboxFileAccess::remove(folder / entry.name);
    }
  }
}

std::optional<Error> FileManager::moveItem(const fs::path& from, const fs::path& to) {
  // RENAME_NOREPLACE: whatever appears at `to` meanwhile is never clobbered.
  if (const int error = SandboxFileAccess::rename(from, to, RENAME_NOREPLACE); error != 0) {
    // An existing target fails with EEXIST, which fileError reports as 516.
    return fileError(error, to, "moved into place");
  }
  SandboxFileAccess::syncFolder(to.parent_path());
  return std::nullopt;
}

std::optional<Error> FileManager::replaceItem(const fs::path& original, const fs::path& replacement) {
  const FileStatus status = SandboxFileAccess::status(original);
  // A status failure reports its own errno before the missing check turns the result into ENOENT
  // (code 4).
  if (status.error != 0) return fileError(status.error, original, "replaced");
  if (status.kind == FileKind::Missing) return fileError(ENOENT, original, "replaced");
  if (const int error = SandboxFileAccess::rename(replacement, original); error != 0) {
    return fileError(error, original, "replaced");
  }
  SandboxFileAccess::syncFolder(original.parent_path());
  return std::nullopt;
}

}  // namespace platform
