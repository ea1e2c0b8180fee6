#pragma once
// URL sessions over libcurl. A data task sends one request and collects the
// whole response body in memory; resume() starts it on a worker of the
// shared executor and its completion runs once, on the session's delegate
// queue (a serial queue), with the body, the response or an error: an error
// means no HTTP reply arrived. Only http and https are spoken, TLS
// certificates and host names are always verified, no redirect leads from
// https down to http (see URLRedirectPolicy), and libcurl never installs
// signal handlers. A task keeps itself alive until its completion
// has run; cancel() ends a running transfer with the Cancelled error. Every
// member may be called from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Error.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/locking/Mutex.h"

namespace platform {

using DataTaskCompletion =
    std::function<void(std::optional<std::string> data, std::optional<URLResponse> response, std::optional<Error> error)>;

enum class URLSessionTaskState { Suspended, Running, Completed };

class URLSession;

class URLSessionDataTask : public std::enable_shared_from_this<URLSessionDataTask> {
public:
  std::uint64_t taskIdentifier() const { return identifier_; }
  const URLRequest& originalRequest() const { return request_; }
  URLSessionTaskState state() const;

  // Starts the transfer; later calls do nothing.
  void resume();
  void cancel();

private:
  friend class URLSession;
  URLSessionDataTask(std::shared_ptr<URLSession> session, std::uint64_t identifier, URLRequest request,
                     DataTaskCompletion completion);
  void run();

  const std::shared_ptr<URLSession> session_;
  const std::uint64_t identifier_;
  const URLRequest request_;
  DataTaskCompletion completion_;
  mutable Mutex mutex_;
  URLSessionTaskState state_ GUARDED_BY(mutex_) = URLSessionTaskState::Suspended;
  std::atomic<bool> cancelled_{false};
};

class URLSession : public std::enable_shared_from_this<URLSession> {
public:
  // The process's shared session with the default configuration; its
  // delegate queue is its own serial queue.
  static URLSession& shared();
  static std::shared_ptr<URLSession> make(URLSessionConfiguration configuration,
                                          std::shared_ptr<TaskQueue> delegateQueue = nullptr);

  std::shared_ptr<URLSessionDataTask> dataTask(URLRequest request, DataTaskCompletion completion);

  URLSessionConfiguration configuration() const;
  // Applies to tasks resumed from now on.
  void setConfiguration(URLSessionConfiguration configuration);
  const std::shared_ptr<TaskQueue>& delegateQueue() const { return delegateQueue_; }

private:
  URLSession(URLSessionConfiguration configuration, std::shared_ptr<TaskQueue> delegateQueue);

  const std::shared_ptr<TaskQueue> delegateQueue_;
  mutable Mutex mutex_;
  URLSessionConfiguration configuration_ GUARDED_BY(mutex_);
};

}  // namespace platform
