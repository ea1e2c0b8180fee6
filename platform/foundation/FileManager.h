#pragma once
// Files of the sandbox, reached through the sandbox's file access
// (SandboxFileAccess.h): beneath the root, no operation follows a link at
// any component of its path. Writes that must never leave a torn file go
// through writeAtomically: a temporary file in the same folder
// ("<name>.tmp-<hex>"), written fully, fsync, rename over the target, fsync
// of the folder. Reads go through readFile, which reads only what the
// sandbox's own writes can leave there. All operations report failure by
// their result and never throw. Safe from any thread.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"

namespace platform {

inline constexpr const char* kFileErrorDomain = "NSCocoaErrorDomain";

// The largest file readFile reads: far above any file the system writes
// itself (the crash logger's state at 200 breadcrumbs is about 15 KB), so a
// planted or runaway file costs at most this much memory.
inline constexpr std::uint64_t kMaxReadFileBytes = 8u * 1024u * 1024u;

// A read's answer: the bytes, or why there are none. Only ENOENT says that
// nothing is there. `refused`: what stands there is nothing the system
// writes and nothing a read takes (a link in the file's place, a folder, a
// FIFO or device, a file over kMaxReadFileBytes), which a store treats as a
// file that does not decode. Any other error (EACCES, EMFILE, EIO, a link in
// a folder's place, ...) is a file that may hold data but could not be read.
struct FileRead {
  std::optional<std::string> bytes;
  int error = 0;
  bool refused = false;

  bool absent() const { return error == ENOENT; }
  bool failed() const { return !bytes && !absent() && !refused; }
};

// The temporaries writeAtomically makes for `fileName`: "<fileName>.tmp-".
std::string temporaryPrefixOf(const std::string& fileName);

struct FileAttributes {
  std::uintmax_t size = 0;
  std::int64_t modificationMs = 0;  // ms since 1970
};

// What writeAtomically syncs. Either way a reader sees the old file or the
// new one, whole; Synced also makes the new one survive a power loss, at
// the cost of milliseconds for the two fsyncs.
enum class WriteDurability { Synced, Unsynced };

class FileManager {
public:
  static bool writeAtomically(const std::filesystem::path& path, std::string_view bytes,
                              WriteDurability durability = WriteDurability::Synced);
  // As writeAtomically; 0 or the errno of the step that failed.
  static int writeFile(const std::filesystem::path& path, std::string_view bytes,
                       WriteDurability durability = WriteDurability::Synced);
  // The whole of a regular file of at most kMaxReadFileBytes. A link in the
  // file's place (the last component), a FIFO, a device, a folder or a
  // larger file is refused at once, never followed, waited on or read.
  static std::optional<std::string> readFile(const std::filesystem::path& path);
  static FileRead read(const std::filesystem::path& path);
  // Something stands at `path` (a link counts, and is not followed), or
  // what is there cannot be told.
  static bool fileExists(const std::filesystem::path& path);
  static bool createDirectories(const std::filesystem::path& path);
  // Moves a file into place, replacing what is there (one rename when both
  // lie on one file system).
  static bool moveReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
  // Of the item at `path` itself, never of what a link there points to.
  static std::optional<FileAttributes> attributes(const std::filesystem::path& path);

  // Item operations of the file manager (FileManager+Items.cpp). They never
  // follow a symbolic link at the path they are given, and a failure comes
  // back as an error in the domain kFileErrorDomain with a readable text.
  // A regular file at `path` itself (a link to one is not).
  static bool isRegularFile(const std::filesystem::path& path);
  // Removes the temporaries that a killed write of `file` left beside it
  // (regular files and links, never followed, named with
  // temporaryPrefixOf(its name)), and nothing else.
  static void removeTemporariesOf(const std::filesystem::path& file);
  // Removes the regular file at `path` and nothing else: never a folder,
  // never recursively (should the path become a folder after the check,
  // unlink refuses it; a link put there meanwhile goes, not its target).
  // The only removal there is: a path read from a file may name anything,
  // and no name read from a file ever takes a folder tree with it.
  static bool removeFile(const std::filesystem::path& path);
  // Moves `from` to `to`; fails when anything exists at `to`.
  static std::optional<Error> moveItem(const std::filesystem::path& from, const std::filesystem::path& to);
  // Puts `replacement` in the place of the item at `original`, which must
  // exist, in one rename.
  static std::optional<Error> replaceItem(const std::filesystem::path& original,
                                          const std::filesystem::path& replacement);

  // The caches directory, created when missing.
  static std::filesystem::path cachesDirectory();
  // The container of an app group, or none when the device grants no
  // container for it (its folder does not exist in the sandbox). Anything
  // else there (a link, a file) is the container's path still, on which
  // every operation fails.
  static std::optional<std::filesystem::path> containerPath(const std::string& groupIdentifier);
};

}  // namespace platform
