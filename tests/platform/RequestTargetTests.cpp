// What a transfer fetches is the URL that the platform parsed: a text in
// which the platform's URL finds no host reaches no server, however another
// parser would read it, whether it is asked for, redirected to or stored.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URL.h"
#include "platform/locking/Mutex.h"
#include "platform/net/BackgroundTransferService.h"
#include "platform/net/BackgroundURLSession.h"
#include "platform/net/CurlTransfer.h"
#include "platform/net/URLError.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Device.h"

namespace platform {
namespace {

// A loopback HTTP server that counts the connections made to it and answers
// each request with what `reply` gives for its request line and the
// server's own "127.0.0.1:port".
class CountingServer {
public:
  using Reply = std::function<std::string(const std::string& line, const std::string& origin)>;
  // Binds to loopback with port zero so the kernel picks a free port, then reads that port back
  // with getsockname to build origin_. If any step fails, the test is marked failed and no serving
  // thread starts, which the destructor's joinable check allows for.
  explicit CountingServer(Reply reply) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
      return;
    }
    origin_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    thread_ = std::thread([this] { serve(); });
  }
  // Sets stop_ and joins before closing the listener, so serve never polls a closed descriptor;
  // serve notices stop_ within one 20 ms poll.
  ~CountingServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }

  const std::string& origin() const { return origin_; }
  int connections() const { return connections_.load(); }
  // Copies the lines under the mutex, since serve appends to them from its own thread.
  std::vector<std::string> requestLines() const {
    MutexLock lock(mutex_);
    return lines_;
  }

private:
  // Serves one connection at a time and counts it before reading, so a client that connects and
  // sends nothing still counts. It reads until the blank line that ends the headers, giving up
  // after 2 s without data or at end of stream. It then records the first line, writes the reply
  // once and closes.
  void serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      // The short poll timeout lets the loop check stop_ about every 20 ms instead of blocking in
      // accept.
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++connections_;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, 2000) <= 0) break;
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      // With no CRLF, find gives npos and the whole request is kept as its line.
      const std::string line = request.substr(0, request.find("\r\n"));
      {
        MutexLock lock(mutex_);
        lines_.push_back(line);
      }
      const std::string answer = reply_(line, origin_);
      [[maybe_unused]] const ssize_t written = ::write(client, answer.data(), answer.size());
      ::close(client);
    }
  }

  const Reply reply_;
  int listener_ = -1;
  std::string origin_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable Mutex mutex_;
  std::vector<std::string> lines_ GUARDED_BY(mutex_);
  std::thread thread_;
};

// Content-Length matches the four-byte body, and Connection: close keeps the client from reusing
// the socket, so each request opens a new, counted connection.
std::string okReply() { return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody"; }

std::string redirectReply(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// "%s" in a case's text stands for the server's "127.0.0.1:port".
std::string withOrigin(std::string text, const std::string& origin) {
  // Only the first occurrence is replaced; texts without one, such as the port-only case, stay as
  // they are.
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, origin);
  return text;
}

struct HostlessCase {
  const char* text;
  const char* why;
};

// Texts in which other parsers (libcurl's among them) find a host that the
// platform's URL does not have, or an authority that is not just a host.
const HostlessCase kHostless[] = {
    {"http:/%s/one.png", "one slash: a path"},
    {"http:///%s/three.png", "three slashes: an empty host"},
    {"http:%s/x.png", "no slash: a path"},
    {"https:/%s/one.png", "https, one slash"},
    {"http://@%s/x.png", "an empty user before the host"},
    {"http://user:pw@%s/x.png", "user info"},
    {"http://:80/x.png", "a port and no host"},
    {"http://:%s/x.png", "a port-like text and no host"},
    {"http:\\\\%s\\x.png", "backslashes after the scheme"},
    {"http:/\\%s/x.png", "a slash and a backslash"},
    {"http:\\/%s/x.png", "a backslash and a slash"},
};

class RequestTargetTest : public ::testing::Test {
protected:
  testing::TestEnvironment env_;
};

TEST_F(RequestTargetTest, aTextWithoutAHostOfItsOwnReachesNoServerUnderEitherParsingRule) {
  // Any connection would be answered with success, so the check that matters is the connection
  // count at the end.
  CountingServer server([](const std::string&, const std::string&) { return okReply(); });
  const std::atomic<bool> cancelled{false};
  // Each text runs once under each of the two system versions set here.
  for (const char* version : {"16.4", "17.4"}) {
    Device::current().setSystemVersion(version);
    for (const auto& c : kHostless) {
      const std::string text = withOrigin(c.text, server.origin());
      SCOPED_TRACE(std::string(version) + " " + text + " (" + c.why + ")");
      const auto url = URL::parse(text);
      if (!url) continue;  // nothing to ask for
      URLSessionConfiguration configuration;
      // Short timeouts keep a transfer that did connect from holding the test long.
      configuration.timeoutIntervalForRequest = 2;
      configuration.timeoutIntervalForResource = 2;
      const TransferResult result = performTransfer(URLRequest(*url), configuration, cancelled);
      ASSERT_TRUE(result.error.has_value());
      EXPECT_EQ(result.error->domain, kURLErrorDomain);
      // A text that the URL parses but that has no host must fail as an unsupported URL before any
      // response.
      EXPECT_EQ(result.error->code, static_cast<std::int64_t>(URLErrorCode::UnsupportedURL));
      EXPECT_FALSE(result.response.has_value());
    }
  }
  // On failure, the message lists the request lines the server did receive.
  EXPECT_EQ(server.connections(), 0) << ::testing::PrintToString(server.requestLines());
}

TEST_F(RequestTargetTest, theRequestIsBuiltFromTheParsedParts) {
  CountingServer server([](const std::string&, const std::string&) { return okReply(); });
  const std::atomic<bool> cancelled{false};
  struct Case {
    std::string text;
    std::string requestLine;
  } cases[] = {
      {"http://%s/a/b.png?x=1&y=%2F#frag", "GET /a/b.png?x=1&y=%2F HTTP/1.1"},
      {"http://%s", "GET / HTTP/1.1"},
      {"http://%s/a%20b.png", "GET /a%20b.png HTTP/1.1"},
      {"HTTP://%s/upper.png", "GET /upper.png HTTP/1.1"},
  };
  // The request line carries the path and query as parsed. The fragment is dropped, an empty path
  // becomes /, escapes such as %20 and %2F pass through unchanged, and an upper-case scheme is
  // accepted.
  for (const auto& c : cases) {
    const std::string text = withOrigin(c.text, server.origin());
    SCOPED_TRACE(text);
    const auto url = URL::parse(text);
    ASSERT_TRUE(url.has_value());
    const TransferResult result = performTransfer(URLRequest(*url), URLSessionConfiguration{}, cancelled);
    ASSERT_FALSE(result.error.has_value()) << result.error->description;
    ASSERT_TRUE(result.response.has_value());
    EXPECT_EQ(result.response->statusCode, 200);
    EXPECT_EQ(result.body, "body");
    ASSERT_FALSE(server.requestLines().empty());
    EXPECT_EQ(server.requestLines().back(), c.requestLine);
  }
}

TEST_F(RequestTargetTest, aRedirectToATextWithoutAHostIsNotFollowed) {
  CountingServer server([](const std::string& line, const std::string& origin) {
    // The redirect points at the first hostless text, with one slash after the scheme, filled in
    // with this server's origin.
    if (line.find("/moved.png") != std::string::npos) return redirectReply(withOrigin(kHostless[0].text, origin));
    // A relative Location that climbs one level from /a/relative.png, so it resolves to
    // /r/target.png.
    if (line.find("/relative.png") != std::string::npos) return redirectReply("../r/target.png");
    return okReply();
  });
  const std::string origin = server.origin();
  const std::atomic<bool> cancelled{false};

  for (const char* version : {"16.4", "17.4"}) {
    SCOPED_TRACE(version);
    Device::current().setSystemVersion(version);
    // Counting from before this request isolates each version's pass, since the server lives
    // across both.
    const int before = server.connections();
    const auto url = URL::parse("http://" + origin + "/moved.png");
    const TransferResult result = performTransfer(URLRequest(*url), URLSessionConfiguration{}, cancelled);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->code, static_cast<std::int64_t>(URLErrorCode::UnsupportedURL));
    EXPECT_EQ(server.connections() - before, 1);  // the redirect itself, nothing after it
  }

  // A relative target still resolves against the request's URL.
  const auto url = URL::parse("http://" + origin + "/a/relative.png");
  const TransferResult result = performTransfer(URLRequest(*url), URLSessionConfiguration{}, cancelled);
  ASSERT_FALSE(result.error.has_value()) << result.error->description;
  // The response's URL is the redirect's resolved target, not the URL first requested.
  EXPECT_EQ(result.response->url.absoluteString(), "http://" + origin + "/r/target.png");
  EXPECT_EQ(server.requestLines().back(), "GET /r/target.png HTTP/1.1");
}

// The mutex guards errors_ between the delegate calls that append to it and the test's reads.
class Completions final : public BackgroundSessionDelegate {
public:
  void didFinishDownloading(const BackgroundDownloadTask&, const std::filesystem::path&) override {}
  void didComplete(const BackgroundDownloadTask&, const std::optional<Error>& error) override {
    MutexLock lock(mutex_);
    errors_.push_back(error);
  }
  void didFinishEvents() override {}
  std::vector<std::optional<Error>> errors() {
    MutexLock lock(mutex_);
    return errors_;
  }

private:
  Mutex mutex_;
  std::vector<std::optional<Error>> errors_ GUARDED_BY(mutex_);
};

TEST_F(RequestTargetTest, aStoredTaskWithoutAHostFailsAsUnsupportedAndReachesNoServer) {
  CountingServer server([](const std::string&, const std::string&) { return okReply(); });
  const std::string identifier = "hostless.stored";
  // Stores one running task per hostless text that the URL accepts, with ids counting from 1 and
  // nextId one past the last.
  Json tasks = Json::array();
  std::uint64_t id = 1;
  for (const auto& c : kHostless) {
    const std::string text = withOrigin(c.text, server.origin());
    if (!URL::parse(text)) continue;
    tasks.push_back({{"id", id++}, {"url", text}, {"description", c.why}, {"state", "running"}});
  }
  // More than five texts must parse, or the test would cover too few cases.
  ASSERT_GT(tasks.size(), 5u);
  ASSERT_TRUE(FileManager::writeAtomically(Sandbox::backgroundTransfers() / identifier / "tasks.json",
                                           writeJson(Json{{"tasks", tasks}, {"nextId", id}})));
  auto& service = BackgroundTransferService::shared();
  service.setTimeouts(2, 2);
  auto delegate = std::make_shared<Completions>();
  // Making a session with the stored identifier is what lets the service find the planted tasks.
  auto session = BackgroundURLSession::make(BackgroundSessionConfiguration::withIdentifier(identifier), delegate);
  service.performPendingTransfers();
  // The 20 s wait bounds the whole run; each transfer's own timeouts are 2 s.
  ASSERT_TRUE(service.waitForTransfers(std::chrono::seconds(20)));
  // Settling runs any delegate calls still queued before the errors are read.
  env_.settle();
  const auto errors = delegate->errors();
  // Each stored task completes once, and each with an error.
  ASSERT_EQ(errors.size(), tasks.size());
  for (const auto& error : errors) {
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, static_cast<std::int64_t>(URLErrorCode::UnsupportedURL));
  }
  EXPECT_EQ(server.connections(), 0) << ::testing::PrintToString(server.requestLines());
}

TEST(URLResolveTest, aReferenceResolvesByTheRulesOfItsStandard) {
  // The base has a port, a three-segment path and a query, so each reference shows which parts it
  // replaces. A bare name replaces the last segment, ../ climbs one, / replaces the whole path, //
  // replaces authority and port, and ? replaces only the query.
  const auto base = URL::parse("http://h:81/a/b/c.png?q");
  ASSERT_TRUE(base.has_value());
  struct Case {
    const char* reference;
    const char* resolved;
  } cases[] = {
      {"d.png", "http://h:81/a/b/d.png"},
      {"../d.png", "http://h:81/a/d.png"},
      {"/d.png", "http://h:81/d.png"},
      {"//other/d.png", "http://other/d.png"},
      {"?z", "http://h:81/a/b/c.png?z"},
      {"http:/x/d.png", "http:/x/d.png"},  // a scheme: stands as it is, no host
      {"https://e/f", "https://e/f"},
      {"http://[::1]:8/v6", "http://[::1]:8/v6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    const auto resolved = base->resolve(c.reference);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->absoluteString(), c.resolved);
  }
  // The IPv6 literal's host comes back without brackets and marked as an IP literal, and its port
  // comes back as text.
  const auto v6 = base->resolve("http://[::1]:8/v6");
  EXPECT_EQ(v6->host(), "::1");
  EXPECT_TRUE(v6->hostIsIPLiteral());
  EXPECT_EQ(v6->port(), "8");
  // An empty user before @ still counts as user info.
  EXPECT_TRUE(URL::parse("http://@h/x")->hasUserInfo());
  EXPECT_FALSE(URL::parse("http://h/x")->hasUserInfo());
}

}  // namespace
}  // namespace platform
