/*
 * Serves HTTPS on a loopback port with a freshly made self-signed certificate, whose PEM file
 * tests hand to their client so that it trusts the server. The constructor builds the TLS context
 * and the listening socket, then starts acceptLoop(), which runs one serve() thread per
 * connection. serve() completes the handshake, parses one request, records it in requests_ and
 * answers according to the behaviour set at that moment. behaviour_, status_, location_, released_
 * and requests_ are guarded by mutex_. changed_ wakes both waitForRequests() and replies held for
 * release(), and stopping_ ends every loop.
 */
#include "tests/support/TestTlsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "platform/net/HttpText.h"
#include "platform/testing/WaitingFor.h"

namespace tessaly::testing {
namespace {

// Bound on each connection's socket timeouts, on how long a held reply waits for release(), and on
// how long Drip and Stall keep a connection open.
constexpr auto kConnectionBound = std::chrono::seconds(10);

// Builds the extension from its config text with the certificate as both subject and issuer, which
// the "hash" subject key identifier needs. A value that cannot be parsed throws, and -1 appends
// the extension at the end.
void addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

SSL_CTX* makeContext(const std::filesystem::path& certificateFile) {
  // Each server gets a new P-256 key.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (key == nullptr || cert == nullptr) throw std::runtime_error("key or certificate");
  // Version field 2 means X.509 v3, which the extensions below need.
  X509_set_version(cert, 2);
  // The serial comes from the steady clock, masked to 31 bits so it stays non-negative and fits a
  // long.
  ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff));
  // Valid from an hour back until a day ahead, so small clock differences do not make the
  // certificate fail.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
  addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  addExtension(cert, NID_subject_key_identifier, "hash");
  if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("signing");

  // The file holds only the certificate; the private key stays in memory.
  FILE* out = std::fopen(certificateFile.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("certificate file");
  PEM_write_X509(out, cert);
  std::fclose(out);

  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  // The context takes its own references, so the local ones are freed afterwards.
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ctx;
}

// Reads one request; false when the client went away first.
bool readRequest(SSL* ssl, TestTlsServer::Request& request) {
  std::string data;
  char chunk[4096];
  std::size_t headerEnd = std::string::npos;
  // Reads until the blank line that ends the headers; bytes that arrived after it already belong
  // to the body.
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
    const int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return false;
    data.append(chunk, static_cast<std::size_t>(n));
  }
  std::size_t lineEnd = data.find("\r\n");
  const std::string requestLine = data.substr(0, lineEnd);
  // For "GET /a HTTP/1.1" the two spaces give the method GET and the path /a.
  const auto space1 = requestLine.find(' ');
  const auto space2 = requestLine.find(' ', space1 + 1);
  request.method = requestLine.substr(0, space1);
  request.path = requestLine.substr(space1 + 1, space2 - space1 - 1);
  std::size_t pos = lineEnd + 2;
  while (pos < headerEnd) {
    const std::size_t end = data.find("\r\n", pos);
    const std::string line = data.substr(pos, end - pos);
    if (auto colon = line.find(':'); colon != std::string::npos) {
      // Names are trimmed and lowercased and values are trimmed. A repeated header keeps its last
      // value, and lines without a colon are skipped.
      request.headers[platform::asciiLowercase(platform::trimHttpWhitespace(line.substr(0, colon)))] =
          platform::trimHttpWhitespace(line.substr(colon + 1));
    }
    pos = end + 2;
  }
  std::size_t length = 0;
  // Without Content-Length the body is only what arrived together with the headers.
  if (auto it = request.headers.find("content-length"); it != request.headers.end()) length = std::stoul(it->second);
  request.body = data.substr(headerEnd + 4);
  // Keeps reading up to the declared length; if the client closes first, the request counts as
  // failed.
  while (request.body.size() < length) {
    const int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return false;
    request.body.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

TestTlsServer::TestTlsServer(const std::filesystem::path& folder) : certificateFile_(folder / "test-server.pem") {
  // The folder is created so the certificate file can be written into it.
  std::filesystem::create_directories(folder);
  context_ = makeContext(certificateFile_);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname below reads the chosen port back into port_.
  address.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 16) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

// stopping_ ends acceptLoop within one 50 ms poll and also ends the Drip and Stall loops. The
// accept thread is joined before the connection threads are taken, so no thread can be added after
// the swap. The swap happens under the lock and the joins do not, because serve() threads take
// mutex_ themselves.
TestTlsServer::~TestTlsServer() {
  const platform::testing::WaitingFor waiting("the TLS server's stop");
  stopping_.store(true);
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> connections;
  {
    platform::MutexLock lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
  ::close(listenFd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

// Each connection reads this once its request is parsed, so a change affects only requests parsed
// after it.
void TestTlsServer::setBehaviour(Behaviour behaviour, int status) {
  platform::MutexLock lock(mutex_);
  behaviour_ = behaviour;
  status_ = status;
}

// released_ stays set, so every later ReplyWhenReleased connection replies at once.
void TestTlsServer::release() {
  platform::MutexLock lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

void TestTlsServer::setRedirectLocation(std::string location) {
  platform::MutexLock lock(mutex_);
  location_ = std::move(location);
}

std::vector<TestTlsServer::Request> TestTlsServer::requests() const {
  platform::MutexLock lock(mutex_);
  return requests_;
}

// True once at least count requests are recorded, false if bound passes first; serve() notifies
// changed_ after each record.
bool TestTlsServer::waitForRequests(std::size_t count, std::chrono::milliseconds bound) const {
  platform::MutexLock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return requests_.size() >= count; });
}

void TestTlsServer::acceptLoop() {
  while (!stopping_.load()) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 50 ms poll keeps stopping_ checked; a timeout or a failed accept just loops again.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    platform::MutexLock lock(mutex_);
    // The threads are kept so the destructor can join them.
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void TestTlsServer::serve(int fd) {
  // A client that hung up first makes a write fail with EPIPE instead of
  // ending the test process with SIGPIPE.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  // Socket timeouts limit each blocking SSL_accept, SSL_read and SSL_write to kConnectionBound.
  timeval timeout{static_cast<long>(kConnectionBound.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
  SSL_set_fd(ssl, fd);
  Request request;
  // A failed handshake, or a client that leaves before sending a full request, records nothing.
  if (SSL_accept(ssl) == 1 && readRequest(ssl, request)) {
    Behaviour behaviour;
    int status;
    std::string location;
    {
      platform::MutexLock lock(mutex_);
      // The settings are copied under one lock, so the reply uses a consistent set of them.
      requests_.push_back(request);
      behaviour = behaviour_;
      status = status_;
      location = location_;
      changed_.notify_all();
    }
    if (behaviour == Behaviour::ReplyWhenReleased) {
      platform::MutexLock lock(mutex_);
      // Replies whether it was released, the server is stopping, or the wait timed out.
      changed_.wait_for(lock, kConnectionBound, [&] { return released_ || stopping_.load(); });
      behaviour = Behaviour::Reply;
    }
    if (behaviour == Behaviour::Reply) {
      const std::string reply = "HTTP/1.1 " + std::to_string(status) +
                                " Test\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
      SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
      SSL_shutdown(ssl);
    } else if (behaviour == Behaviour::BareStatus) {
      // Only the status digits, with no status line or headers, so the client receives a reply
      // that is not HTTP.
      const std::string reply = std::to_string(status);
      SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
      SSL_shutdown(ssl);
    } else if (behaviour == Behaviour::Redirect) {
      const std::string reply = "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + location +
                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
      SSL_shutdown(ssl);
    } else if (behaviour == Behaviour::Drip) {
      // Promises 100000 bytes but sends one space every 100 ms, about 100 in kConnectionBound,
      // until the server stops, the deadline passes or a write fails.
      const std::string head = "HTTP/1.1 201 Test\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n"
                               "Connection: close\r\n\r\n";
      SSL_write(ssl, head.data(), static_cast<int>(head.size()));
      const auto deadline = std::chrono::steady_clock::now() + kConnectionBound;
      while (!stopping_.load() && std::chrono::steady_clock::now() < deadline) {
        if (SSL_write(ssl, " ", 1) <= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    } else if (behaviour == Behaviour::Stall) {
      // Hold the connection until the client gives up or the server stops.
      const auto deadline = std::chrono::steady_clock::now() + kConnectionBound;
      while (!stopping_.load() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
          char byte;
          // Peeks at the raw socket: 0 or an error means the client closed, and any incoming bytes
          // are left unread.
          if (::recv(fd, &byte, 1, MSG_PEEK) <= 0) break;
        }
      }
    }
    // DropAfterRequest: close without a reply.
  }
  // Every path ends here, DropAfterRequest included, and closes without writing anything more.
  SSL_free(ssl);
  ::close(fd);
}

}  // namespace tessaly::testing
