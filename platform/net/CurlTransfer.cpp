#include "platform/net/CurlTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>

#include "platform/net/TrustStore.h"
#include "platform/net/CurlErrors.h"
#include "platform/net/HttpText.h"
#include "platform/net/URLError.h"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

const bool curlInitialisedAtLoad = [] {
  ensureCurlGlobalInit();
  return true;
}();

struct Transfer {
  const std::atomic<bool>* cancelled = nullptr;
  std::int64_t maximumBytes = 0;
  std::chrono::milliseconds idleLimit{0};
  SteadyClock::time_point lastProgress = SteadyClock::now();
  curl_off_t lastDown = 0, lastUp = 0;
  bool idleTimedOut = false;
  bool tooLarge = false;
  bool wasCancelled = false;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (static_cast<std::int64_t>(t->body.size() + n) > t->maximumBytes) {
    t->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  t->body.append(data, n);
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    t->headers.clear();  // a new reply (after a redirect or an interim reply)
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    t->headers.emplace_back(trimHttpWhitespace(line.substr(0, colon)), trimHttpWhitespace(line.substr(colon + 1)));
  }
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<Transfer*>(user);
  if (t->cancelled->load()) {
    t->wasCancelled = true;
    return 1;
  }
  const auto now = SteadyClock::now();
  if (downloaded != t->lastDown || uploaded != t->lastUp) {
    t->lastDown = downloaded;
    t->lastUp = uploaded;
    t->lastProgress = now;
  } else if (now - t->lastProgress >= t->idleLimit) {
    t->idleTimedOut = true;
    return 1;
  }
  return 0;
}

Error errorFor(CURLcode code, const Transfer& t, const char* detail) {
  if (t.wasCancelled) return makeURLError(URLErrorCode::Cancelled);
  if (t.idleTimedOut) return makeURLError(URLErrorCode::TimedOut);
  if (t.tooLarge) return makeURLError(URLErrorCode::DataLengthExceedsMaximum);
  return urlErrorForCurlCode(code, detail);
}

constexpr int kMaxRedirects = 10;

struct Origin {
  std::string scheme, host, port;
};

// The origin of an absolute URL, read by libcurl's own parser (the one that
// will connect to it), with the scheme's default port filled in.
std::optional<Origin> originOf(const char* url) {
  CURLU* handle = curl_url();
  if (handle == nullptr) return std::nullopt;
  std::optional<Origin> origin;
  if (curl_url_set(handle, CURLUPART_URL, url, 0) == CURLUE_OK) {
    char* parts[3] = {nullptr, nullptr, nullptr};
    if (curl_url_get(handle, CURLUPART_SCHEME, &parts[0], 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &parts[1], 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_PORT, &parts[2], CURLU_DEFAULT_PORT) == CURLUE_OK) {
      origin = Origin{asciiLowercase(parts[0]), asciiLowercase(parts[1]), parts[2]};
    }
    for (char* part : parts) curl_free(part);
  }
  curl_url_cleanup(handle);
  return origin;
}

bool followsRedirect(URLRedirectPolicy policy, const char* fromURL, const char* toURL) {
  const auto from = originOf(fromURL);
  const auto to = originOf(toURL);
  if (!from || !to) return false;
  if (to->scheme != "http" && to->scheme != "https") return false;
  if (from->scheme == "https" && to->scheme != "https") return false;
  if (policy == URLRedirectPolicy::SameOrigin) {
    return to->scheme == from->scheme && to->host == from->host && to->port == from->port;
  }
  return true;
}

struct EasyHandle {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~EasyHandle() {
    curl_slist_free_all(headers);
    if (handle) curl_easy_cleanup(handle);
  }
};

}  // namespace

void ensureCurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TransferResult performTransfer(const URLRequest& request, const URLSessionConfiguration& configuration,
                               const std::atomic<bool>& cancelled) {
  (void)curlInitialisedAtLoad;
  ensureCurlGlobalInit();
  TransferResult result;
  const std::string& scheme = request.url.scheme();
  if (scheme != "http" && scheme != "https") {
    result.error = makeURLError(URLErrorCode::UnsupportedURL);
    return result;
  }
  EasyHandle easy;
  if (easy.handle == nullptr) {
    result.error = makeURLError(URLErrorCode::Unknown, "cannot create a transfer");
    return result;
  }
  CURL* h = easy.handle;
  Transfer t;
  t.cancelled = &cancelled;
  t.maximumBytes = configuration.maximumResponseBytes;
  const double idleSeconds = std::min(request.timeoutInterval, configuration.timeoutIntervalForRequest);
  t.idleLimit = std::chrono::milliseconds(curlMilliseconds(idleSeconds));
  char errorText[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(h, CURLOPT_URL, request.url.absoluteString().c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, one hop at a time, so that each target is
  // checked against the request's policy before anything is sent to it.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  auto anchors = request.additionalTrustAnchorsFile ? request.additionalTrustAnchorsFile
                                                    : configuration.additionalTrustAnchorsFile;
  if (!anchors) anchors = TrustStore::installedAuthoritiesFile();
  // CAINFO replaces the bundled file; the system's folder (CAPATH) stays.
  if (anchors && !anchors->empty()) curl_easy_setopt(h, CURLOPT_CAINFO, anchors->c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   curlMilliseconds(std::min({configuration.connectTimeout, idleSeconds, configuration.timeoutIntervalForResource})));
  double totalSeconds = configuration.timeoutIntervalForResource;
  if (request.totalTimeoutInterval) totalSeconds = std::min(totalSeconds, *request.totalTimeoutInterval);
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(curlMilliseconds(totalSeconds));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(configuration.maximumResponseBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");

  std::string method = request.httpMethod.empty() ? "GET" : request.httpMethod;
  if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.httpBody.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.httpBody.data());
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  for (const auto& [name, value] : request.headers) {
    easy.headers = curl_slist_append(easy.headers, (name + ": " + value).c_str());
  }
  easy.headers = curl_slist_append(easy.headers, "Expect:");  // no 100-continue round trip
  if (request.cachePolicy == URLRequestCachePolicy::ReloadIgnoringLocalCacheData) {
    easy.headers = curl_slist_append(easy.headers, "Cache-Control: no-cache");
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);

  long status = 0;
  for (int redirects = 0;; ++redirects) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) {
      result.error = makeURLError(URLErrorCode::TimedOut);
      return result;
    }
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<std::int64_t>(left.count(), 2'000'000'000)));
    t.body.clear();
    t.headers.clear();
    t.lastProgress = SteadyClock::now();
    t.lastDown = t.lastUp = 0;
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
      result.error = errorFor(code, t, errorText);
      return result;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    if (status < 300 || status > 399 || curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
        location == nullptr) {
      break;
    }
    char* current = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &current);
    const std::string target = location;
    if (current == nullptr || !followsRedirect(request.redirectPolicy, current, target.c_str())) break;
    if (redirects == kMaxRedirects) {
      result.error = makeURLError(URLErrorCode::HTTPTooManyRedirects);
      return result;
    }
    // As browsers do: 303 always, and 301 and 302 after a POST, go on as GET.
    if (method != "GET" && method != "HEAD" && (status == 303 || ((status == 301 || status == 302) && method == "POST"))) {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
      method = "GET";
    }
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
  }
  URLResponse response{request.url, std::nullopt, {}, -1, std::move(t.headers)};
  if (status > 0) response.statusCode = static_cast<int>(status);
  char* effective = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    if (auto url = URL::parse(effective)) response.url = *url;
  }
  char* contentType = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType) {
    std::string type = contentType;
    response.mimeType = asciiLowercase(trimHttpWhitespace(type.substr(0, type.find(';'))));
  }
  curl_off_t length = -1;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) response.expectedContentLength = length;
  result.response = std::move(response);
  result.body = std::move(t.body);
  return result;
}

}  // namespace platform
