/*
 * Performs file operations so that paths under the chosen sandbox root resolve only beneath a
 * cached descriptor of that root, refusing links and escapes, while paths outside the root are
 * used as given. placeOf splits a path into a Place: the shared root descriptor, a folder relative
 * to it and a final name. Each operation opens the Place's folder or whole path with that
 * resolution, then acts on the name relative to the folder's descriptor. The root descriptor is
 * reopened when the root generation or path changes.
 */
#include "platform/foundation/SandboxFileAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/Sandbox.h"
#include "platform/locking/Mutex.h"

namespace platform {
namespace fs = std::filesystem;

// An open descriptor, closed with its last owner.
struct SandboxDescriptor {
  explicit SandboxDescriptor(int descriptor) : fd(descriptor) {}
  SandboxDescriptor(const SandboxDescriptor&) = delete;
  SandboxDescriptor& operator=(const SandboxDescriptor&) = delete;
  ~SandboxDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

namespace {

// Resolution must stay under the base descriptor and refuses symbolic and magic links in every
// component, the last one included.
constexpr std::uint64_t kBeneath = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;

int openBeneath(int base, const char* relative, int flags, mode_t mode) noexcept {
  struct open_how how {};
  // O_CLOEXEC is always added; openat2 rejects a nonzero mode without O_CREAT or O_TMPFILE, hence
  // the conditional mode.
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = kBeneath;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, base, relative, &how, sizeof how);
  } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
  return static_cast<int>(fd);
}

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISLNK(mode)) return FileKind::Link;
  return FileKind::Other;
}

// Empty and "." components do not move a path, so matching and the relative rest ignore them; ".."
// is kept.
bool skipped(const fs::path& component) { return component.empty() || component == "."; }

// The root's descriptor, opened once per choice of root and kept while a
// place made from it lives. Never destroyed: worker threads may still ask
// while the process exits.
struct RootCache {
  Mutex mutex;
  fs::path path GUARDED_BY(mutex);
  std::uint64_t generation GUARDED_BY(mutex) = UINT64_MAX;
  std::shared_ptr<const SandboxDescriptor> descriptor GUARDED_BY(mutex);
};

RootCache& rootCache() {
  static auto* cache = new RootCache;
  return *cache;
}

std::shared_ptr<const SandboxDescriptor> rootDescriptor(const fs::path& root, std::uint64_t generation) {
  RootCache& cache = rootCache();
  MutexLock lock(cache.mutex);
  // A cached descriptor is reused only for the same generation and path; Places made earlier keep
  // their shared copy of the old one.
  if (cache.descriptor && cache.generation == generation && cache.path == root) return cache.descriptor;
  // The root itself is the caller's choice, made before the sandbox holds
  // anything: it is made and opened as given.
  std::error_code ec;
  fs::create_directories(root, ec);
  const int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  cache.path = root;
  cache.generation = generation;
  cache.descriptor = std::make_shared<const SandboxDescriptor>(fd);
  return cache.descriptor;
}

}  // namespace

struct SandboxFileAccess::Place {
  std::shared_ptr<const SandboxDescriptor> base;  // the root's; none outside the root
  int error = 0;                           // the root could not be opened
  std::string folder;                      // beneath the root, or as given outside it
  std::string name;
  std::string whole;                       // folder and name

  bool beneath() const { return base != nullptr; }

  int openFolder(int flags) const noexcept {
    if (error != 0) {
      errno = error;
      return -1;
    }
    if (beneath()) return openBeneath(base->fd, folder.c_str(), flags | O_DIRECTORY, 0);
    return ::open(folder.c_str(), flags | O_DIRECTORY | O_CLOEXEC);
  }

  int openWhole(int flags, mode_t mode) const {
    if (error != 0) {
      errno = error;
      return -1;
    }
    if (beneath()) return openBeneath(base->fd, whole.c_str(), flags, mode);
    return ::open(whole.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  }
};

namespace {

using Place = SandboxFileAccess::Place;

Place placeOf(const fs::path& path) {
  Place place;
  std::error_code ec;
  const fs::path whole = path.is_absolute() ? path : fs::absolute(path, ec);
  // Before a root is chosen nothing is the sandbox's (and none is made).
  const auto chosen = Sandbox::chosenRoot();
  // Only the root is normalized. The given path's ".." parts stay in the relative rest, where
  // resolution beneath the root refuses to climb out of it.
  const fs::path root = chosen ? chosen->lexically_normal() : fs::path();
  const std::uint64_t generation = Sandbox::rootGeneration();
  auto at = whole.begin();
  bool beneath = chosen.has_value();
  // Example: root /s and path /s/./Library/x.json match on "/" and "s", leaving rest Library,
  // x.json, so folder is "Library" and name "x.json"; path /t/x stops matching at "t" and is
  // outside.
  for (const auto& part : root) {
    if (!beneath) break;
    if (skipped(part)) continue;
    while (at != whole.end() && skipped(*at)) ++at;
    if (at == whole.end() || *at != part) {
      beneath = false;
      break;
    }
    ++at;
  }
  std::vector<std::string> rest;
  for (; beneath && at != whole.end(); ++at) {
    if (!skipped(*at)) rest.push_back(at->string());
  }
  if (!beneath) {
    place.folder = whole.parent_path().string();
    place.name = whole.filename().string();
    place.whole = whole.string();
    return place;
  }
  place.base = rootDescriptor(root, generation);
  // When the root cannot be opened, the Place keeps its folder and name but records the error,
  // which every open then reports.
  if (!place.base) place.error = errno != 0 ? errno : EIO;
  if (rest.empty()) {
    place.folder = ".";
    place.name = ".";
    place.whole = ".";
    return place;
  }
  place.name = rest.back();
  rest.pop_back();
  for (const auto& part : rest) place.folder += (place.folder.empty() ? "" : "/") + part;
  if (place.folder.empty()) place.folder = ".";
  place.whole = place.folder == "." ? place.name : place.folder + "/" + place.name;
  return place;
}

struct Parent {
  SandboxDescriptor folder;
  int error;
};

Parent parentOf(const Place& place) {
  const int fd = place.openFolder(O_PATH);
  return Parent{SandboxDescriptor(fd), fd < 0 ? errno : 0};
}

}  // namespace

std::shared_ptr<const Place> SandboxFileAccess::prepare(const fs::path& path) {
  return std::make_shared<const Place>(placeOf(path));
}

int SandboxFileAccess::writeAtomicallyFromSignal(const Place& place, const char* temporarySuffix,
                                                 std::string_view bytes) noexcept {
  char temporary[NAME_MAX + 1];
  const std::size_t nameLength = place.name.size();
  const std::size_t suffixLength = std::strlen(temporarySuffix);
  // Works in a fixed stack buffer with no allocation; the suffix's NUL is copied too, so NAME_MAX
  // + 1 bytes hold the longest accepted name.
  if (nameLength + suffixLength > NAME_MAX) return ENAMETOOLONG;
  std::memcpy(temporary, place.name.c_str(), nameLength);
  std::memcpy(temporary + nameLength, temporarySuffix, suffixLength + 1);

  const int dir = place.openFolder(O_RDONLY);
  if (dir < 0) return errno;
  // The temporary's name is fixed: whatever stands there (a link left by
  // anyone) goes first, and the file is made new.
  ::unlinkat(dir, temporary, 0);
  // O_EXCL makes creation fail rather than write through anything that reappeared at the name
  // after the unlink.
  const int fd = ::openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    ::close(dir);
    return error;
  }
  int error = 0;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0 && error == 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  // The data was flushed before this rename replaces the target in one step, so a reader sees the
  // old file or the complete new one.
  if (error == 0 && ::renameat(dir, temporary, dir, place.name.c_str()) != 0) error = errno;
  // On failure the temporary is removed; on success the folder is synced so that the rename itself
  // is made durable.
  if (error != 0) {
    ::unlinkat(dir, temporary, 0);
  } else {
    ::fsync(dir);
  }
  ::close(dir);
  return error;
}

int SandboxFileAccess::open(const fs::path& path, int flags, mode_t mode) {
  return placeOf(path).openWhole(flags, mode);
}

FileStatus SandboxFileAccess::status(const fs::path& path) {
  FileStatus status;
  const Place place = placeOf(path);
  const Parent parent = parentOf(place);
  struct stat info {};
  int error = parent.error;
  // AT_SYMLINK_NOFOLLOW reports a link as a link, not as its target.
  if (error == 0 && ::fstatat(parent.folder.fd, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) error = errno;
  // A folder of the way that is missing, or is a file, holds nothing.
  if (error == ENOENT || error == ENOTDIR) return status;
  if (error != 0) {
    status.error = error;
    return status;
  }
  status.kind = kindOf(info.st_mode);
  status.size = static_cast<std::uint64_t>(info.st_size);
  // Example: tv_sec 12 and tv_nsec 345678901 give 12345 ms; parts below a millisecond are dropped.
  status.modificationMs =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  return status;
}

int SandboxFileAccess::makeFolders(const fs::path& path) {
  const Place place = placeOf(path);
  if (place.error != 0) return place.error;
  if (!place.beneath()) {
    std::error_code ec;
    fs::create_directories(path, ec);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  }
  // The root itself already exists, made when its descriptor was opened.
  if (place.whole == ".") return 0;
  // One folder at a time from the root, each opened beneath the last.
  auto current = std::make_unique<SandboxDescriptor>(::fcntl(place.base->fd, F_DUPFD_CLOEXEC, 0));
  if (current->fd < 0) return errno;
  const fs::path relative(place.whole);
  for (const auto& part : relative) {
    int next = openBeneath(current->fd, part.c_str(), O_PATH | O_DIRECTORY, 0);
    if (next < 0 && errno == ENOENT) {
      // EEXIST is accepted when someone else made the folder between the failed open and mkdirat;
      // the reopen then requires a folder that is not a link.
      if (::mkdirat(current->fd, part.c_str(), 0755) != 0 && errno != EEXIST) return errno;
      next = openBeneath(current->fd, part.c_str(), O_PATH | O_DIRECTORY, 0);
    }
    if (next < 0) return errno;
    current = std::make_unique<SandboxDescriptor>(next);
  }
  return 0;
}

int SandboxFileAccess::remove(const fs::path& path, bool folder) {
  const Place place = placeOf(path);
  const Parent parent = parentOf(place);
  if (parent.error != 0) return parent.error;
  // Acts on the entry itself, so a link is removed and not its target; AT_REMOVEDIR needs an empty
  // folder.
  return ::unlinkat(parent.folder.fd, place.name.c_str(), folder ? AT_REMOVEDIR : 0) == 0 ? 0 : errno;
}

int SandboxFileAccess::rename(const fs::path& from, const fs::path& to, unsigned flags) {
  const Place source = placeOf(from), target = placeOf(to);
  const Parent sourceParent = parentOf(source);
  if (sourceParent.error != 0) return sourceParent.error;
  const Parent targetParent = parentOf(target);
  if (targetParent.error != 0) return targetParent.error;
  // The caller's flags reach renameat2 unchanged, and each name is taken relative to its own
  // parent folder.
  const long done = ::syscall(SYS_renameat2, sourceParent.folder.fd, source.name.c_str(), targetParent.folder.fd,
                              target.name.c_str(), flags);
  return done == 0 ? 0 : errno;
}

int SandboxFileAccess::link(const fs::path& from, const fs::path& to) {
  const Place source = placeOf(from), target = placeOf(to);
  const Parent sourceParent = parentOf(source);
  if (sourceParent.error != 0) return sourceParent.error;
  const Parent targetParent = parentOf(target);
  if (targetParent.error != 0) return targetParent.error;
  // Without AT_SYMLINK_FOLLOW, a link at the source gets a second name itself instead of its
  // target.
  return ::linkat(sourceParent.folder.fd, source.name.c_str(), targetParent.folder.fd, target.name.c_str(), 0) == 0
             ? 0
             : errno;
}

int SandboxFileAccess::list(const fs::path& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  const int fd = placeOf(folder).openWhole(O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return errno;
  // On success the DIR owns fd and closedir closes it, so fd is closed here only on failure.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  // readdir returns null both at the end and on error, and only errno tells them apart, so it is
  // cleared before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    FileKind kind = FileKind::Other;
    switch (entry->d_type) {
      case DT_REG: kind = FileKind::Regular; break;
      case DT_DIR: kind = FileKind::Folder; break;
      case DT_LNK: kind = FileKind::Link; break;
      // Some file systems leave d_type unknown; the entry is then examined without following links
      // and stays Other if that fails.
      case DT_UNKNOWN: {
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) kind = kindOf(info.st_mode);
        break;
      }
      default: break;
    }
    entries.push_back({name, kind});
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  return error;
}

// Failures are ignored: the folder is flushed when it can be opened, and nothing happens
// otherwise.
void SandboxFileAccess::syncFolder(const fs::path& folder) {
  const int fd = placeOf(folder).openWhole(O_RDONLY | O_DIRECTORY, 0);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace platform
