#pragma once
// A small HTTPS server on 127.0.0.1 for upload tests. It makes a fresh
// self-signed certificate (EC P-256, for 127.0.0.1 and localhost) when it
// starts and writes it as PEM for the client to trust; the key stays in
// memory. Each connection gets its own thread, reads one request, and then
// replies, redirects (a 307 to the location set), drops the connection,
// stalls (until the client gives up or the server stops), answers with a
// bare status and no HTTP at all, or sends its
// headers and then drips the body, one byte every 100 ms. Every wait is
// bounded; the destructor stops everything.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include "platform/locking/Mutex.h"
#include <string>
#include <thread>
#include <vector>

namespace tessaly::testing {

class TestTlsServer {
public:
  // ReplyWhenReleased replies as Reply does, once release() was called.
  // BareStatus sends the status digits alone, no status line, and closes.
  enum class Behaviour { Reply, ReplyWhenReleased, Redirect, DropAfterRequest, Stall, Drip, BareStatus };

  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
  };

  explicit TestTlsServer(const std::filesystem::path& folder);
  ~TestTlsServer();
  TestTlsServer(const TestTlsServer&) = delete;
  TestTlsServer& operator=(const TestTlsServer&) = delete;

  void setBehaviour(Behaviour behaviour, int status = 201);
  // Where Behaviour::Redirect sends the client.
  void setRedirectLocation(std::string location);
  void release();
  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& certificateFile() const { return certificateFile_; }

  std::vector<Request> requests() const;
  bool waitForRequests(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

private:
  void acceptLoop();
  void serve(int fd);

  std::filesystem::path certificateFile_;
  void* context_ = nullptr;  // SSL_CTX
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;

  mutable platform::Mutex mutex_;
  mutable std::condition_variable_any changed_;
  Behaviour behaviour_ = Behaviour::Reply;
  int status_ = 201;
  std::string location_;
  bool released_ = false;
  std::vector<Request> requests_;
  std::vector<std::thread> connections_;
};

}  // namespace tessaly::testing
