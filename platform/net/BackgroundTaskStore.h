#pragma once
// Where the background transfer service keeps the tasks of each session
// identifier: `tasks.json` in the identifier's folder under the sandbox's
// background-transfer state, beside the files that finished transfers left.
//
// Reading trusts nothing in the file: a member of another type skips its
// task, and a task's "file" counts only when it is a plain name (no path, not
// "." or "..", not the task file) of a regular file in that folder, not a
// link; anything else leaves the task without a file. An identifier's folder
// is the service's own only as a real folder: in place of a link (or any
// other kind of file) nothing is read, written or downloaded.
//
// Writing: the caller makes a snapshot under its own lock and hands it to
// save() after releasing it, so no file is read or written under that lock.
// Snapshots carry a generation that grows with every change; a snapshot older
// than one already written or waiting is dropped, so a slow writer never puts
// an older state over a newer one. One thread writes at a time; a snapshot
// that arrives meanwhile waits for it and the newest of them is written next,
// so a burst of changes costs few writes. save() returns once its snapshot,
// or a newer one, has been written, and tells whether that write put it on
// disk. A state longer than a read takes (kMaxReadFileBytes) is not written;
// the earlier file stays, and save() says so.
//
// A task file that is there but could not be read (only ENOENT is no file;
// a file that does not decode counts as none) is never replaced by a state
// made without it: each save reads it again, and while that fails writes
// nothing and logs "cannot read <path>: <reason>"; the first read that
// succeeds keeps its tasks, beside the snapshot's, in every state written
// from then on (the file's own task of an id both hold stays), for the next
// process to take up. Safe from any thread.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/locking/Mutex.h"
#include "platform/net/BackgroundTaskRecord.h"

namespace platform {

struct StoredBackgroundTasks {
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, BackgroundTaskRecord> records;
};

struct BackgroundTaskSnapshot {
  std::uint64_t generation = 0;
  std::uint64_t nextId = 1;
  std::vector<BackgroundTaskRecord> records;
};

class BackgroundTaskStore {
public:
  static std::filesystem::path folderOf(const std::string& identifier);
  // The identifier's task file, "tasks.json" in its folder.
  static std::filesystem::path tasksFileOf(const std::string& identifier);
  // The identifier's folder is a real folder, or there is nothing there yet.
  static bool isOwnFolder(const std::string& identifier);
  // Where the transfer of task `id` writes its body.
  static std::filesystem::path downloadFileOf(const std::string& identifier, std::uint64_t id);
  // The identifiers with a folder of their own (a link in a folder's place is none).
  static std::vector<std::string> storedIdentifiers();
  // The task's file, when `name` is a plain name of a regular file of the
  // identifier's folder right now.
  static std::optional<std::filesystem::path> taskFile(const std::string& identifier, const std::string& name);

  StoredBackgroundTasks load(const std::string& identifier) EXCLUDES(mutex_);
  // True when the task file now holds this snapshot or a newer one.
  bool save(const std::string& identifier, BackgroundTaskSnapshot snapshot) EXCLUDES(mutex_);

private:
  struct File {
    std::uint64_t newest = 0;   // generation written or waiting
    std::uint64_t written = 0;  // generation of the last write
    bool stored = true;         // whether that write reached the disk
    std::optional<BackgroundTaskSnapshot> waiting;
    bool writing = false;
    bool unread = false;  // the file is there but could not be read
    StoredBackgroundTasks recovered;  // what such a file held once read
  };

  Mutex mutex_;
  std::condition_variable_any written_;
  std::map<std::string, File> files_ GUARDED_BY(mutex_);
};

}  // namespace platform
