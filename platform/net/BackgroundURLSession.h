#pragma once
// A background URL session: download tasks that the background transfer
// service performs on the app's behalf (see BackgroundTransferService.h).
// One session per identifier and process. Its delegate is held strongly for
// the session's life and called on the session's own serial delegate queue,
// one call at a time. Tasks are handles onto the service's records; every
// member is safe from any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

namespace platform {

// As on a phone: a session runs at most this many transfers at once per host.
inline constexpr int kDefaultMaximumConnectionsPerHost = 4;

struct BackgroundSessionConfiguration {
  static BackgroundSessionConfiguration withIdentifier(std::string identifier) {
    BackgroundSessionConfiguration c;
    c.identifier = std::move(identifier);
    return c;
  }
  std::string identifier;
  bool discretionary = true;
  bool sessionSendsLaunchEvents = false;
  // Transfers of the session that run at once per host; the others wait, in
  // the order they were resumed. Below 1 counts as 1.
  int httpMaximumConnectionsPerHost = kDefaultMaximumConnectionsPerHost;
};

enum class BackgroundTaskState { Suspended, Running, Completed };

class BackgroundDownloadTask {
public:
  std::uint64_t taskIdentifier() const { return id_; }
  // The URL the task was made with; none when the stored text no longer parses.
  std::optional<URL> originalURL() const;
  std::string taskDescription() const;
  void setTaskDescription(const std::string& description);
  // Set once the server replied.
  std::optional<URLResponse> response() const;
  BackgroundTaskState state() const;
  // Starts the task once it is stored, so that it survives the process. A
  // task the service cannot store (its state would not fit the task file,
  // or the file cannot be written) is refused: the error says why, and the
  // task is gone (completed, never delivered).
  [[nodiscard]] std::optional<Error> resume();

private:
  friend class BackgroundURLSession;
  friend class BackgroundTransferService;
  BackgroundDownloadTask(std::string identifier, std::uint64_t id) : identifier_(std::move(identifier)), id_(id) {}

  const std::string identifier_;
  const std::uint64_t id_;
};

class BackgroundSessionDelegate {
public:
  virtual ~BackgroundSessionDelegate() = default;
  // The file at `location` is deleted when this returns.
  virtual void didFinishDownloading(const BackgroundDownloadTask& task, const std::filesystem::path& location) = 0;
  virtual void didComplete(const BackgroundDownloadTask& task, const std::optional<Error>& error) = 0;
  // Every waiting background event of this session has been delivered.
  virtual void didFinishEvents() = 0;
};

class BackgroundURLSession : public std::enable_shared_from_this<BackgroundURLSession> {
public:
  static std::shared_ptr<BackgroundURLSession> make(BackgroundSessionConfiguration configuration,
                                                    std::shared_ptr<BackgroundSessionDelegate> delegate);

  const BackgroundSessionConfiguration& configuration() const { return configuration_; }
  std::shared_ptr<BackgroundDownloadTask> downloadTask(const URL& url) { return downloadTask(URLRequest(url)); }
  // Of the request only its URL and its size bound are kept; the session's
  // time-outs apply.
  std::shared_ptr<BackgroundDownloadTask> downloadTask(const URLRequest& request);
  // The tasks not yet delivered (pending, or finished and waiting); the
  // completion runs on the delegate queue.
  void getAllTasks(std::function<void(std::vector<std::shared_ptr<BackgroundDownloadTask>>)> completion);
  const std::shared_ptr<SerialQueue>& delegateQueue() const { return delegateQueue_; }

private:
  friend class BackgroundTransferService;
  BackgroundURLSession(BackgroundSessionConfiguration configuration, std::shared_ptr<BackgroundSessionDelegate> delegate);

  const BackgroundSessionConfiguration configuration_;
  const std::shared_ptr<BackgroundSessionDelegate> delegate_;
  const std::shared_ptr<SerialQueue> delegateQueue_;
};

}  // namespace platform
