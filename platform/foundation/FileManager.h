#pragma once
// Files of the sandbox. Writes that must never leave a torn file go through
// writeAtomically: a temporary file in the same folder, written fully,
// fsync, rename over the target, fsync of the folder. Reads go through
// readFile, which reads only what the sandbox's own writes can leave there.
// All operations report failure by their result and never throw. Safe from
// any thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"

namespace platform {

inline constexpr const char* kFileErrorDomain = "NSCocoaErrorDomain";

// The largest file readFile reads: far above any file the system writes
// itself (the crash logger's state at 200 breadcrumbs is about 15 KB), so a
// planted or runaway file costs at most this much memory.
inline constexpr std::uint64_t kMaxReadFileBytes = 8u * 1024u * 1024u;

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
  // The whole of a regular file of at most kMaxReadFileBytes. A link in the
  // file's place (the last component), a FIFO, a device, a folder or a
  // larger file is refused at once, never followed, waited on or read.
  static std::optional<std::string> readFile(const std::filesystem::path& path);
  static bool fileExists(const std::filesystem::path& path);
  static bool createDirectories(const std::filesystem::path& path);
  // Moves a file into place, replacing what is there (one rename when both
  // lie on one file system).
  static bool moveReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
  static std::optional<FileAttributes> attributes(const std::filesystem::path& path);

  // Item operations of the file manager (FileManager+Items.cpp). They never
  // follow a symbolic link at the path they are given, and a failure comes
  // back as an error in the domain kFileErrorDomain with a readable text.
  // A regular file at `path` itself (a link to one is not).
  static bool isRegularFile(const std::filesystem::path& path);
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
  // container for it (its folder does not exist in the sandbox).
  static std::optional<std::filesystem::path> containerPath(const std::string& groupIdentifier);
};

}  // namespace platform
