#pragma once
// The sandbox's file access: the one place where a file operation of the
// system meets the file system. A path beneath the sandbox's root is
// resolved from a descriptor of the root, opened once per choice of root,
// with openat2's RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS: no component may be
// a link (the last one neither) nor lead out of the root, at every
// operation, however the folders change after the launch checked them. The
// operation that meets a link fails with ELOOP (EXDEV for a way out), and
// nothing outside the root is read, written or removed. Creating, renaming,
// linking, removing and measuring act on the descriptor of the resolved
// folder with the *at calls, never on a path.
//
// A path outside the root (a test's own folder, a file the runner was given)
// is reached as the caller wrote it, without following a link in its last
// component.
//
// Every call answers 0 or an errno value (or -1 with errno set, for those
// that make a descriptor) and never throws. Safe from any thread;
// writeAtomicallyFromSignal is async-signal-safe.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class FileKind { Missing, Regular, Folder, Link, Other };

struct FileStatus {
  int error = 0;  // 0, or why nothing could be said (ENOENT is Missing, not an error)
  FileKind kind = FileKind::Missing;
  std::uint64_t size = 0;
  std::int64_t modificationMs = 0;  // ms since 1970
};

struct FolderEntry {
  std::string name;
  FileKind kind = FileKind::Other;
};

class SandboxFileAccess {
public:
  // A file's place prepared ahead of time, for a writer that may not
  // allocate or lock (a crash handler): the root's descriptor, the folder
  // beneath it and the file's name.
  struct Place;
  static std::shared_ptr<const Place> prepare(const std::filesystem::path& path);
  // unlink of "<name><temporarySuffix>", create it anew (O_EXCL, never
  // through a link), write, fsync, rename over the file, fsync the folder.
  static int writeAtomicallyFromSignal(const Place& place, const char* temporarySuffix, std::string_view bytes) noexcept;

  // open(2) of the file at `path` (O_CLOEXEC always; O_NOFOLLOW in effect).
  static int open(const std::filesystem::path& path, int flags, mode_t mode = 0);
  // What stands at `path` itself, never followed.
  static FileStatus status(const std::filesystem::path& path);
  // Makes the folder and those above it beneath the root; a link or a file
  // in the way is ELOOP or ENOTDIR.
  static int makeFolders(const std::filesystem::path& path);
  // Removes the entry at `path`: a file or link (never what it points to),
  // or with `folder` an empty folder.
  static int remove(const std::filesystem::path& path, bool folder = false);
  // renameat2(2) with its flags (RENAME_NOREPLACE).
  static int rename(const std::filesystem::path& from, const std::filesystem::path& to, unsigned flags = 0);
  // A hard link at `to` of the file at `from` (never through a link).
  static int link(const std::filesystem::path& from, const std::filesystem::path& to);
  // The entries of a folder, "." and ".." aside; ENOENT when it is missing.
  static int list(const std::filesystem::path& folder, std::vector<FolderEntry>& entries);
  // fsync of the folder, for a rename or link in it to last.
  static void syncFolder(const std::filesystem::path& folder);
};

}  // namespace platform
