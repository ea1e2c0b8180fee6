/*
 * Runs a cpp-httplib server on a background thread and answers every GET through one handler,
 * which looks up the request path in routes_ under mutex_. Tests fill routes_ through set(), read
 * per-path counts through requests(), and free stalled handlers through releaseStalls(), which
 * shares releasing_ and released_ with the handler. A stalled handler waits on released_ and then
 * sends either a short body or a normal reply. The file also builds PNG and JPEG test images.
 */
#include "tests/support/CoverServer.h"

#include <cstdint>

#include <httplib.h>

#include "platform/testing/ImageWriters.h"
#include "platform/testing/WaitingFor.h"

// Debian's cpp-httplib is a shared library built without ThreadSanitizer, so
// the sanitizer cannot see its thread pool's locking and would report its
// own hand-overs as races. Its calls are not checked; everything else is.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }

namespace tessaly::testing {
namespace {

// Upper bound on each stalled or held handler's wait and on the constructor's wait for the accept
// loop to start.
constexpr auto kStallBound = std::chrono::seconds(10);

}  // namespace

CoverServer::CoverServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Route route;
    {
      platform::MutexLock lock(mutex_);
      // Counted before the lookup, so requests to unknown paths, which get a 404, are counted too.
      ++counts_[request.path];
      auto it = routes_.find(request.path);
      if (it == routes_.end()) {
        response.status = 404;
        response.set_content("not here", "text/plain");
        return;
      }
      // A copy, so the lock can be dropped before the reply is built, and set() calls made later
      // do not change this request.
      route = it->second;
      if (route.behaviour == Behaviour::StallOnce) {
        // counts_ was already incremented, so only the first request (count 1) stalls; the second
        // sees 2 and replies.
        route.behaviour = counts_[request.path] == 1 ? Behaviour::Stall : Behaviour::Reply;
      }
      if (route.behaviour == Behaviour::Stall || route.behaviour == Behaviour::Hold) {
        // Waiting releases mutex_, so set(), requests() and other handlers keep running.
        // releasing_ is never cleared, so after releaseStalls() every later stall returns at once;
        // otherwise the wait ends after kStallBound.
        released_.wait_for(lock, kStallBound, [this] { return releasing_; });
        // Released or timed out, a Stall ends as a short body and a Hold as a normal reply.
        route.behaviour = route.behaviour == Behaviour::Stall ? Behaviour::Drop : Behaviour::Reply;
      }
    }
    switch (route.behaviour) {
      case Behaviour::Reply:
        response.status = route.status;
        response.set_content(route.body, route.contentType.c_str());
        break;
      case Behaviour::Redirect:
        response.status = route.status;
        response.set_header("Location", route.body);
        break;
      case Behaviour::Stall:
      case Behaviour::Hold:
      case Behaviour::StallOnce:
      case Behaviour::Drop: {
        // Promises more than it sends, sends the body, then hangs up.
        const std::string body = route.body.empty() ? std::string(4096, 'x') : route.body;
        response.status = 200;
        // With declaredLength 0 the promise is twice the body: 4096 bytes sent against 8192
        // declared. The provider writes everything at offset 0, and the next call, at offset 4096,
        // returns false, which ends the response short.
        response.set_content_provider(route.declaredLength ? route.declaredLength : body.size() * 2,
                                      route.contentType.c_str(),
                                      [body](size_t offset, size_t, httplib::DataSink& sink) {
                                        if (offset > 0) return false;
                                        sink.write(body.data(), body.size());
                                        return true;
                                      });
        break;
      }
    }
  });
  // A free port on the loopback address is chosen; url() and port() report it.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop() that came before the accept loop started would be lost.
  const auto bound = std::chrono::steady_clock::now() + kStallBound;
  while (!server_->is_running() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
}

// Frees stalled handlers first, so they finish now instead of after kStallBound; then it stops the
// server and joins the listening thread.
CoverServer::~CoverServer() {
  const platform::testing::WaitingFor waiting("the cover server's stop");
  releaseStalls();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void CoverServer::set(const std::string& path, Route route) {
  platform::MutexLock lock(mutex_);
  routes_[path] = std::move(route);
}

void CoverServer::releaseStalls() {
  platform::MutexLock lock(mutex_);
  releasing_ = true;
  released_.notify_all();
}

// A path that was never requested gives 0.
int CoverServer::requests(const std::string& path) const {
  platform::MutexLock lock(mutex_);
  auto it = counts_.find(path);
  return it == counts_.end() ? 0 : it->second;
}

namespace {

using platform::testing::TestPicture;

// Pseudo-random bytes in every channel, alpha too, so nothing compresses.
TestPicture noise(int width, int height) {
  // Each row seeds its own state from y, so rows differ. The state is stepped with shifts and xors
  // once for each of the row's width*4 RGBA bytes.
  return {width, height, [=](int y, std::uint8_t* rgba) {
            std::uint32_t x = 2463534242u ^ static_cast<std::uint32_t>(y) * 2654435761u;
            for (size_t i = 0; i < static_cast<size_t>(width) * 4; ++i) {
              x ^= x << 13;
              x ^= x >> 17;
              x ^= x << 5;
              rgba[i] = static_cast<std::uint8_t>(x);
            }
          }};
}

}  // namespace

std::string pngBytes(int width, int height, bool noisy) {
  // Without noisy the image is one flat colour, which compresses to a small file.
  return platform::testing::pngFile(noisy ? noise(width, height) : platform::testing::solid(width, height, {0x80, 0x80, 0x80, 0x80}));
}

std::string jpegBytes(int width, int height) { return platform::testing::jpegFile(platform::testing::solid(width, height, {0x40, 0x40, 0x40, 0xFF})); }

}  // namespace tessaly::testing
