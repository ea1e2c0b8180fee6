#pragma once
// A loopback HTTP server for the cover tests (cpp-httplib on 127.0.0.1, a
// free port). Each path is given a behaviour: reply with a status, a type and
// a body; stall (hold the request until the server stops or is told to let
// go, then drop the connection); hold (the same, then reply); stall only the
// first request and reply to later ones; drop the connection half-way
// through the body; or redirect. Requests
// are counted per path. Every wait is bounded; the destructor stops all.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include "platform/locking/Mutex.h"
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace tessaly::testing {

class CoverServer {
public:
  enum class Behaviour { Reply, Stall, Hold, StallOnce, Drop, Redirect };
  struct Route {
    Behaviour behaviour = Behaviour::Reply;
    int status = 200;
    std::string contentType = "image/png";
    std::string body;
    std::size_t declaredLength = 0;  // what a dropped reply promises; 0: twice its body
  };

  CoverServer();
  ~CoverServer();
  CoverServer(const CoverServer&) = delete;
  CoverServer& operator=(const CoverServer&) = delete;

  void set(const std::string& path, Route route);
  void reply(const std::string& path, std::string body, std::string contentType = "image/png", int status = 200) {
    set(path, Route{Behaviour::Reply, status, std::move(contentType), std::move(body)});
  }
  // Lets stalled requests go (they then fail as dropped).
  void releaseStalls();

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests(const std::string& path) const;
  int port() const { return port_; }

private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable platform::Mutex mutex_;
  std::condition_variable_any released_;
  bool releasing_ = false;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> counts_;
};

// Real images with flat pixels; `noisy` fills the PNG with pseudo-random
// pixels, so that it does not compress (large files for benchmarks).
std::string pngBytes(int width, int height, bool noisy = false);
std::string jpegBytes(int width, int height);

}  // namespace tessaly::testing
