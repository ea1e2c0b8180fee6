#include "platform/net/URLSessionDownloadTask.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "platform/dispatch/Executor.h"
#include "platform/foundation/FileManager.h"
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
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > kDownloadFilePrefix.size() + kDownloadFileSuffix.size() && name.starts_with(kDownloadFilePrefix) &&
        name.ends_with(kDownloadFileSuffix)) {
      FileManager::removeFile(it->path());
    }
  }
}

}  // namespace

std::optional<DownloadFile> makeDownloadFile() {
  const auto folder = Sandbox::temporaryDirectory();
  static std::once_flag leftovers;
  std::call_once(leftovers, [&folder] { removeLeftoverDownloadFiles(folder); });
  FileManager::createDirectories(folder);
  std::string pattern = (folder / (std::string(kDownloadFilePrefix) + "XXXXXX" + std::string(kDownloadFileSuffix))).string();
  const int fd = ::mkstemps(pattern.data(), static_cast<int>(kDownloadFileSuffix.size()));
  if (fd < 0) return std::nullopt;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return DownloadFile{pattern, fd};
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
  if (cancelled_.load()) {
    result.error = makeURLError(URLErrorCode::Cancelled);
  } else if (auto file = makeDownloadFile()) {
    result = performDownload(request_, session_->configuration(), cancelled_, file->fd);
    const bool closed = ::close(file->fd) == 0;
    if (!result.error && !closed) result.error = makeURLError(URLErrorCode::CannotWriteToFile, std::generic_category().message(errno));
    if (result.error) {
      ::unlink(file->path.c_str());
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
    DownloadTaskCompletion completion = std::move(self->completion_);
    self->completion_ = nullptr;
    if (completion) completion(location, std::move(result.response), std::move(result.error));
    if (location) FileManager::removeFile(*location);
  });
}

}  // namespace platform
