/*
 * Runs a download task. resume() moves the task from Suspended to Running once and hands run() to
 * a worker. run() makes an exclusive temporary file, lets performDownload write the body to its
 * descriptor, with the shared cancelled_ flag able to stop it, and then posts the outcome to the
 * session's delegate queue. On that queue the state turns Completed, the completion is taken out
 * and called, and the file is deleted once the completion returns. The first makeDownloadFile()
 * call in the process first clears files left by earlier processes.
 */
#include "platform/net/URLSessionDownloadTask.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "platform/dispatch/Executor.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SandboxFileAccess.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/CurlDownload.h"
#include "platform/net/URLError.h"

namespace platform {

namespace {

constexpr std::string_view kDownloadFilePrefix = "Download-";
constexpr std::string_view kDownloadFileSuffix = ".tmp";

// Before this process makes a file of its own, every one there belongs to a
// process that is gone.
void removeLeftoverDownloadFiles(const std::filesystem::path& folder) {
  std::vector<FolderEntry> entries;
  SandboxFileAccess::list(folder, entries);
  for (const auto& entry : entries) {
    const std::string& name = entry.name;
    // Only names with something between prefix and suffix match: "Download-.tmp" has 13
    // characters, exactly 9 plus 4, and is kept, while the names made below have 21.
    if (name.size() > kDownloadFilePrefix.size() + kDownloadFileSuffix.size() && name.starts_with(kDownloadFilePrefix) &&
        name.ends_with(kDownloadFileSuffix)) {
      FileManager::removeFile(folder / name);
    }
  }
}

}  // namespace

std::optional<DownloadFile> makeDownloadFile() {
  const auto folder = Sandbox::temporaryDirectory();
  static std::once_flag leftovers;
  // call_once makes the sweep run once per process even when several workers make files at the
  // same time; later calls skip it.
  std::call_once(leftovers, [&folder] { removeLeftoverDownloadFiles(folder); });
  FileManager::createDirectories(folder);
  // A new name each time, made exclusively: never a file someone put there.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path path =
        folder / (std::string(kDownloadFilePrefix) + makeUUIDString().substr(0, 8) + std::string(kDownloadFileSuffix));
    // O_EXCL makes open fail with EEXIST when the name is taken, so the loop tries a new name, up
    // to 16 times; any other failure ends the loop at once with errno left for the caller.
    const int fd = SandboxFileAccess::open(path, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) return DownloadFile{path.string(), fd};
    if (errno != EEXIST) return std::nullopt;
  }
  // All 16 names were taken; errno is set so that run() reports the collision as the reason.
  errno = EEXIST;
  return std::nullopt;
}

std::shared_ptr<URLSessionDownloadTask> URLSessionDownloadTask::make(std::shared_ptr<URLSession> session,
                                                                     URLRequest request,
                                                                     DownloadTaskCompletion completion) {
  return std::shared_ptr<URLSessionDownloadTask>(
      new URLSessionDownloadTask(std::move(session), std::move(request), std::move(completion)));
}

URLSessionDownloadTask::URLSessionDownloadTask(std::shared_ptr<URLSession> session, URLRequest request,
                                               DownloadTaskCompletion completion)
    : session_(std::move(session)), request_(std::move(request)), completion_(std::move(completion)) {}

URLSessionTaskState URLSessionDownloadTask::state() const {
  MutexLock lock(mutex_);
  return state_;
}

void URLSessionDownloadTask::resume() {
  {
    MutexLock lock(mutex_);
    if (state_ != URLSessionTaskState::Suspended) return;
    state_ = URLSessionTaskState::Running;
  }
  spawnTask([self = shared_from_this()] { self->run(); });
}

void URLSessionDownloadTask::cancel() { cancelled_.store(true); }

void URLSessionDownloadTask::run() {
  std::optional<std::filesystem::path> location;
  DownloadTransferResult result;
  // A task cancelled before its worker started completes with Cancelled and makes no file.
  if (cancelled_.load()) {
    result.error = makeURLError(URLErrorCode::Cancelled);
  } else if (auto file = makeDownloadFile()) {
    result = performDownload(request_, session_->configuration(), cancelled_, file->fd);
    // The descriptor is closed on every outcome; a failed close counts only when the transfer
    // itself succeeded, so an earlier error is kept.
    const bool closed = ::close(file->fd) == 0;
    if (!result.error && !closed) result.error = makeURLError(URLErrorCode::CannotWriteToFile, std::generic_category().message(errno));
    // On any error the partial file is removed and the completion gets no location.
    if (result.error) {
      SandboxFileAccess::remove(file->path);
    } else {
      location = file->path;
    }
  } else {
    result.error = makeURLError(URLErrorCode::CannotCreateFile, std::generic_category().message(errno));
  }
  // Posted before this worker's task ends, so the device never looks idle
  // between the transfer and its completion.
  session_->delegateQueue()->post([self = shared_from_this(), location, result = std::move(result)]() mutable {
    {
      MutexLock lock(self->mutex_);
      self->state_ = URLSessionTaskState::Completed;
    }
    // The completion is moved out and the member cleared, so it runs at most once on this path and
    // what it captured goes away with this lambda.
    DownloadTaskCompletion completion = std::move(self->completion_);
    self->completion_ = nullptr;
    if (completion) completion(location, std::move(result.response), std::move(result.error));
    // Runs after the completion returns, so a completion that wants to keep the file must move it
    // first.
    if (location) FileManager::removeFile(*location);
  });
}

}  // namespace platform
