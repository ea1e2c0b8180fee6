#pragma once
// The libcurl easy handle that the platform's transfers (data tasks and
// downloads) share: the options both set, the callbacks that record one
// reply, the error for a stopped transfer and the response read from the
// handle. Redirects are never followed by libcurl: each transfer follows
// them itself, one hop at a time, so that every target is checked before
// anything is sent to it.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/net/URLSessionConfiguration.h"

namespace platform {

// The hops a transfer follows before it fails as too many redirects.
inline constexpr int kMaxRedirects = 10;

// What the callbacks record of the reply to one hop, and why they stopped it.
struct CurlReply {
  CurlReply(const std::atomic<bool>& cancelled, std::int64_t maximumBytes, std::chrono::milliseconds idleLimit)
      : cancelled(&cancelled), maximumBytes(maximumBytes), idleLimit(idleLimit) {}

  // Before each hop: the next reply starts empty, its idle time from now.
  void startHop();
  // The error for a transfer that libcurl ended with `code`.
  Error errorFor(CURLcode code, const char* detail) const;
  // The error for a body that could not be written into `fd`.
  static Error fileWriteError(int errnoValue);

  const std::atomic<bool>* cancelled;
  std::int64_t maximumBytes;
  std::chrono::milliseconds idleLimit;
  int fd = -1;       // the body goes into this open file when set,
  std::string body;  // into memory otherwise
  std::int64_t received = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
  curl_off_t lastDown = 0, lastUp = 0;
  bool idleTimedOut = false;
  bool tooLarge = false;
  int writeErrno = 0;  // set when writing the body into `fd` failed
  bool wasCancelled = false;
};

// Made on a transfer's thread; the first one initialises libcurl for the
// process, so a program that transfers nothing never starts it or its TLS
// library.
class CurlEasy {
public:
  CurlEasy();
  ~CurlEasy();
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;

  // Null when libcurl could not make one.
  CURL* handle() const { return handle_; }
  const char* errorText() const { return errorText_; }

  // The options of both transfers: http and https only, TLS checks, the trust
  // anchors, the size limit, the callbacks into `reply`, and the request's
  // headers followed by `extraHeaders` and the cache policy's.
  void setUp(const URLRequest& request, const URLSessionConfiguration& configuration, CurlReply& reply,
             std::initializer_list<const char*> extraHeaders = {});
  // The finished reply as the response of `url`, with the reply's headers.
  URLResponse response(URL url, CurlReply& reply) const;

private:
  CURL* handle_;
  curl_slist* headers_ = nullptr;
  char errorText_[CURL_ERROR_SIZE] = {};
};

// The time left, as libcurl's milliseconds (at most about 23 days).
long curlTimeLeft(std::chrono::milliseconds left);

}  // namespace platform
