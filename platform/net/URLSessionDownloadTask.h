#pragma once
// A download task of a URL session: the response body goes to a temporary
// file in the sandbox's temporary folder, not into memory. resume() starts
// the transfer on a worker of the shared executor; the completion runs once,
// on the session's delegate queue, with the file's location and the response,
// or with an error (no HTTP reply, a refused redirect, the size cap, a
// time-out, cancel()). The file belongs to the completion while it runs and
// is deleted when it returns, unless the completion moved it away. Every
// member may be called from any thread; a task keeps itself alive until its
// completion has run.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/locking/Mutex.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/net/URLSession.h"

namespace platform {

using DownloadTaskCompletion = std::function<void(std::optional<std::filesystem::path> location,
                                                  std::optional<URLResponse> response, std::optional<Error> error)>;

class URLSessionDownloadTask : public std::enable_shared_from_this<URLSessionDownloadTask> {
public:
  static std::shared_ptr<URLSessionDownloadTask> make(std::shared_ptr<URLSession> session, URLRequest request,
                                                      DownloadTaskCompletion completion);

  const URLRequest& originalRequest() const { return request_; }
  URLSessionTaskState state() const;

  // Starts the transfer; later calls do nothing.
  void resume();
  // Ends a running transfer with the Cancelled error; a task that has not
  // started yet completes with it as soon as it is resumed.
  void cancel();

private:
  URLSessionDownloadTask(std::shared_ptr<URLSession> session, URLRequest request, DownloadTaskCompletion completion);
  void run();

  const std::shared_ptr<URLSession> session_;
  const URLRequest request_;
  DownloadTaskCompletion completion_;  // touched by run() and the delegate queue only, one after the other
  mutable Mutex mutex_;
  URLSessionTaskState state_ GUARDED_BY(mutex_) = URLSessionTaskState::Suspended;
  std::atomic<bool> cancelled_{false};
};

// A temporary file for a download ("tmp/Download-*.tmp"), created empty and
// opened for writing; none when the temporary folder cannot hold one. The
// first call in a process first removes the files of this kind that a
// process killed mid-download left behind.
struct DownloadFile {
  std::filesystem::path path;
  int fd = -1;
};
std::optional<DownloadFile> makeDownloadFile();

}  // namespace platform
