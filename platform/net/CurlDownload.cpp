#include "platform/net/CurlDownload.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/CurlErrors.h"
#include "platform/net/HttpText.h"
#include "platform/net/CurlTransfer.h"
#include "platform/net/TrustStore.h"
#include "platform/net/URLError.h"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct Hop {
  int fd = -1;
  const std::atomic<bool>* cancelled = nullptr;
  std::int64_t maximumBytes = 0;
  std::int64_t written = 0;
  std::chrono::milliseconds idleLimit{0};
  SteadyClock::time_point lastProgress = SteadyClock::now();
  curl_off_t lastDown = 0;
  bool idleTimedOut = false;
  bool tooLarge = false;
  bool writeFailed = false;
  bool wasCancelled = false;
  std::vector<std::pair<std::string, std::string>> headers;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t n = size * count;
  if (hop->written + static_cast<std::int64_t>(n) > hop->maximumBytes) {
    hop->tooLarge = true;
    return 0;  // libcurl stops with a write error
  }
  size_t left = n;
  while (left > 0) {
    const ssize_t w = ::write(hop->fd, data + (n - left), left);
    if (w < 0) {
      if (errno == EINTR) continue;
      hop->writeFailed = true;
      return 0;
    }
    left -= static_cast<size_t>(w);
  }
  hop->written += static_cast<std::int64_t>(n);
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t n = size * count;
  std::string line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    hop->headers.clear();  // an interim reply came first
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    hop->headers.emplace_back(trimHttpWhitespace(line.substr(0, colon)), trimHttpWhitespace(line.substr(colon + 1)));
  }
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t) {
  auto* hop = static_cast<Hop*>(user);
  if (hop->cancelled->load()) {
    hop->wasCancelled = true;
    return 1;
  }
  const auto now = SteadyClock::now();
  if (downloaded != hop->lastDown) {
    hop->lastDown = downloaded;
    hop->lastProgress = now;
  } else if (now - hop->lastProgress >= hop->idleLimit) {
    hop->idleTimedOut = true;
    return 1;
  }
  return 0;
}

Error errorFor(CURLcode code, const Hop& hop, const char* detail) {
  if (hop.wasCancelled) return makeURLError(URLErrorCode::Cancelled);
  if (hop.idleTimedOut) return makeURLError(URLErrorCode::TimedOut);
  if (hop.tooLarge) return makeURLError(URLErrorCode::DataLengthExceedsMaximum);
  if (hop.writeFailed) return makeURLError(URLErrorCode::Unknown, "cannot write the downloaded file");
  return urlErrorForCurlCode(code, detail);
}

struct EasyHandle {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~EasyHandle() {
    curl_slist_free_all(headers);
    if (handle) curl_easy_cleanup(handle);
  }
};

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Starts the file over for the next hop's body.
bool rewind(int fd) { return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0; }

}  // namespace

DownloadTransferResult performDownload(const URLRequest& request, const URLSessionConfiguration& configuration,
                                       const std::atomic<bool>& cancelled, int fd) {
  ensureCurlGlobalInit();
  DownloadTransferResult result;
  EasyHandle easy;
  if (easy.handle == nullptr) {
    result.error = makeURLError(URLErrorCode::Unknown, "cannot create a transfer");
    return result;
  }
  CURL* h = easy.handle;
  char errorText[CURL_ERROR_SIZE] = {};
  const double idleSeconds = std::min(request.timeoutInterval, configuration.timeoutIntervalForRequest);
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(curlMilliseconds(configuration.timeoutIntervalForResource));

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  auto anchors = request.additionalTrustAnchorsFile ? request.additionalTrustAnchorsFile
                                                    : configuration.additionalTrustAnchorsFile;
  if (!anchors) anchors = TrustStore::installedAuthoritiesFile();
  // CAINFO replaces the bundled file; the system's folder (CAPATH) stays.
  if (anchors && !anchors->empty()) curl_easy_setopt(h, CURLOPT_CAINFO, anchors->c_str());
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(configuration.maximumResponseBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  for (const auto& [name, value] : request.headers) {
    easy.headers = curl_slist_append(easy.headers, (name + ": " + value).c_str());
  }
  if (request.cachePolicy == URLRequestCachePolicy::ReloadIgnoringLocalCacheData) {
    easy.headers = curl_slist_append(easy.headers, "Cache-Control: no-cache");
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);

  URL current = request.url;
  for (int hopCount = 0;; ++hopCount) {
    const std::string& scheme = current.scheme();
    if (scheme != "http" && scheme != "https") {
      result.error = makeURLError(URLErrorCode::UnsupportedURL);
      return result;
    }
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (remaining.count() <= 0) {
      result.error = makeURLError(URLErrorCode::TimedOut);
      return result;
    }
    if (!rewind(fd)) {
      result.error = makeURLError(URLErrorCode::Unknown, "cannot write the downloaded file");
      return result;
    }
    Hop hop;
    hop.fd = fd;
    hop.cancelled = &cancelled;
    hop.maximumBytes = configuration.maximumResponseBytes;
    hop.idleLimit = std::chrono::milliseconds(curlMilliseconds(idleSeconds));
    curl_easy_setopt(h, CURLOPT_URL, current.absoluteString().c_str());
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<std::int64_t>(remaining.count(), 2'000'000'000)));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     std::min(curlMilliseconds(std::min(configuration.connectTimeout, idleSeconds)),
                              static_cast<long>(std::min<std::int64_t>(remaining.count(), 2'000'000'000))));

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
      result.error = errorFor(code, hop, errorText);
      return result;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    if (isRedirect(status) && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
      auto next = URL::parse(location);
      if (!next) {
        result.error = makeURLError(URLErrorCode::BadURL);
        return result;
      }
      // A secure request never continues in the clear.
      if (current.scheme() == "https" && next->scheme() != "https") {
        result.error = makeURLError(URLErrorCode::UnsupportedURL);
        return result;
      }
      if (hopCount + 1 > kMaxRedirects) {
        result.error = makeURLError(URLErrorCode::HTTPTooManyRedirects);
        return result;
      }
      current = *next;
      continue;
    }

    URLResponse response{current, std::nullopt, {}, -1, std::move(hop.headers)};
    if (status > 0) response.statusCode = static_cast<int>(status);
    char* contentType = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType) {
      std::string type = contentType;
      response.mimeType = asciiLowercase(trimHttpWhitespace(type.substr(0, type.find(';'))));
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
      response.expectedContentLength = length;
    }
    result.response = std::move(response);
    return result;
  }
}

}  // namespace platform
