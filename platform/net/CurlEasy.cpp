/*
 * Wraps a libcurl easy handle. setUp points the handle's callbacks at a CurlReply, which gathers
 * the headers, the body (in memory or into a file) and the progress of one reply; response() then
 * builds a URLResponse from the handle's info. The callbacks record in the reply why they stopped
 * a transfer, and errorFor reads those flags before libcurl's code, since libcurl reports any
 * callback abort only as a generic failure. startHop clears the per-reply state before each
 * request.
 */
#include "platform/net/CurlEasy.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>

#include "platform/net/CurlErrors.h"
#include "platform/net/HttpText.h"
#include "platform/net/TrustStore.h"
#include "platform/net/URLError.h"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// write may take fewer bytes than asked, so the loop resumes at offset n - left: with n = 10 and a
// first write of 6, the next write starts at byte 6 with 4 left. On failure errno is left for the
// caller.
bool writeAll(int fd, const char* data, size_t n) {
  size_t left = n;
  while (left > 0) {
    const ssize_t w = ::write(fd, data + (n - left), left);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    left -= static_cast<size_t>(w);
  }
  return true;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<CurlReply*>(user);
  const size_t n = size * count;
  // The cap is checked before storing. With a maximum of 100, 90 received and a 20-byte chunk,
  // nothing of the chunk is kept. The check also covers bodies whose length was never announced.
  if (reply->received + static_cast<std::int64_t>(n) > reply->maximumBytes) {
    reply->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  // A negative fd means the body is kept in memory.
  if (reply->fd < 0) {
    reply->body.append(data, n);
  } else if (!writeAll(reply->fd, data, n)) {
    // errno is saved at once, before another call can change it.
    reply->writeErrno = errno;
    return 0;
  }
  // Bytes are counted only once they are stored.
  reply->received += static_cast<std::int64_t>(n);
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<CurlReply*>(user);
  const size_t n = size * count;
  std::string line(data, n);
  // A status line starts a new header block, so after an interim reply only the final headers
  // remain. Lines without a colon, such as the blank closing line, are skipped. Returning n keeps
  // libcurl going.
  if (line.rfind("HTTP/", 0) == 0) {
    reply->headers.clear();  // a new reply (after an interim reply)
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    reply->headers.emplace_back(trimHttpWhitespace(line.substr(0, colon)),
                                trimHttpWhitespace(line.substr(colon + 1)));
  }
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* reply = static_cast<CurlReply*>(user);
  // Cancellation is polled on every progress call; a nonzero return aborts the transfer.
  if (reply->cancelled->load()) {
    reply->wasCancelled = true;
    return 1;
  }
  const auto now = SteadyClock::now();
  // Any change in either counter restarts the idle clock, so idleLimit measures time since the
  // last byte moved in either direction.
  if (downloaded != reply->lastDown || uploaded != reply->lastUp) {
    reply->lastDown = downloaded;
    reply->lastUp = uploaded;
    reply->lastProgress = now;
  } else if (now - reply->lastProgress >= reply->idleLimit) {
    reply->idleTimedOut = true;
    return 1;
  }
  return 0;
}

}  // namespace

// The stop flags are not cleared here; once a flag is set, it holds for every later request.
void CurlReply::startHop() {
  body.clear();
  received = 0;
  headers.clear();
  lastProgress = SteadyClock::now();
  lastDown = lastUp = 0;
}

// The flag checks come in a fixed order: cancellation wins over an idle time-out, which wins over
// the size cap and then a write failure.
Error CurlReply::errorFor(CURLcode code, const char* detail) const {
  if (wasCancelled) return makeURLError(URLErrorCode::Cancelled);
  if (idleTimedOut) return makeURLError(URLErrorCode::TimedOut);
  if (tooLarge) return makeURLError(URLErrorCode::DataLengthExceedsMaximum);
  if (writeErrno != 0) return fileWriteError(writeErrno);
  return urlErrorForCurlCode(code, detail);
}

Error CurlReply::fileWriteError(int errnoValue) {
  return makeURLError(URLErrorCode::CannotWriteToFile, std::generic_category().message(errnoValue));
}

namespace {

// libcurl's process-wide set-up, once, at the first transfer (thread-safe in
// the libcurl of this build; the once flag keeps it to one call). Its TLS
// library is told not to free its state at exit: a transfer's thread may
// still be running when the process ends (a runner that quits with work
// unsettled), and the platform's threads are not joined at exit.
CURL* makeEasyHandle() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Called before curl_global_init, so the TLS library is first started with the no-atexit
    // option.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
  // This may return null; the destructor checks for that.
  return curl_easy_init();
}

}  // namespace

CurlEasy::CurlEasy() : handle_(makeEasyHandle()) {}

CurlEasy::~CurlEasy() {
  curl_slist_free_all(headers_);
  if (handle_) curl_easy_cleanup(handle_);
}

void CurlEasy::setUp(const URLRequest& request, const URLSessionConfiguration& configuration, CurlReply& reply,
                     std::initializer_list<const char*> extraHeaders) {
  CURL* h = handle_;
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText_);
  // Without signals, libcurl's time-outs cannot interrupt other threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // libcurl follows no redirect itself; a redirect reply comes back as it is.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // The request's anchors win over the configuration's, and the installed authorities file is used
  // only when neither gives one. An empty path sets no CAINFO.
  auto anchors = request.additionalTrustAnchorsFile ? request.additionalTrustAnchorsFile
                                                    : configuration.additionalTrustAnchorsFile;
  if (!anchors) anchors = TrustStore::installedAuthoritiesFile();
  // CAINFO replaces the bundled file; the system's folder (CAPATH) stays.
  if (anchors && !anchors->empty()) curl_easy_setopt(h, CURLOPT_CAINFO, anchors->c_str());
  // This lets libcurl refuse early when the announced length is already too large.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(configuration.maximumResponseBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &reply);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &reply);
  for (const auto& [name, value] : request.headers) {
    headers_ = curl_slist_append(headers_, (name + ": " + value).c_str());
  }
  for (const char* header : extraHeaders) headers_ = curl_slist_append(headers_, header);
  // This header is added after the request's own headers.
  if (request.cachePolicy == URLRequestCachePolicy::ReloadIgnoringLocalCacheData) {
    headers_ = curl_slist_append(headers_, "Cache-Control: no-cache");
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
}

URLResponse CurlEasy::response(URL url, CurlReply& reply) const {
  // The reply's headers are moved out, so this is called once per reply.
  URLResponse response{std::move(url), std::nullopt, {}, -1, std::move(reply.headers)};
  long status = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  // A code of 0 means no status line arrived, so no status is set.
  if (status > 0) response.statusCode = static_cast<int>(status);
  char* contentType = nullptr;
  if (curl_easy_getinfo(handle_, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType) {
    std::string type = contentType;
    // Only the part before ';' is kept, trimmed and lowercased: "Text/HTML; charset=utf-8" gives
    // "text/html".
    response.mimeType = asciiLowercase(trimHttpWhitespace(type.substr(0, type.find(';'))));
  }
  curl_off_t length = -1;
  // libcurl gives -1 here when the length is unknown.
  if (curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
    response.expectedContentLength = length;
  }
  return response;
}

long curlTimeLeft(std::chrono::milliseconds left) {
  // The value is clamped so it fits a 32-bit long: 3,000,000,000 ms becomes 2,000,000,000, while
  // smaller values pass unchanged.
  return static_cast<long>(std::min<std::int64_t>(left.count(), 2'000'000'000));
}

}  // namespace platform
