#include "platform/net/CurlTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>

#include "platform/net/CurlEasy.h"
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

// The request's method, body and time limits on top of the shared options.
void setUpTransfer(CurlEasy& easy, const URLRequest& request, const URLSessionConfiguration& configuration,
                   CurlReply& reply, const std::string& method) {
  CURL* h = easy.handle();
  easy.setUp(request, configuration, reply, {"Expect:"});  // no 100-continue round trip
  curl_easy_setopt(h, CURLOPT_URL, request.url.absoluteString().c_str());
  const double idleSeconds = std::min(request.timeoutInterval, configuration.timeoutIntervalForRequest);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   curlMilliseconds(std::min({configuration.connectTimeout, idleSeconds,
                                              configuration.timeoutIntervalForResource})));
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.httpBody.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.httpBody.data());
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

enum class AfterReply { last, redirected, tooManyRedirects };

// After a hop's reply: whether the transfer goes on to the redirect's target,
// which it sets on the handle (and the method the target is asked with).
AfterReply followRedirect(CURL* h, const URLRequest& request, std::string& method, int redirects) {
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  char* location = nullptr;
  if (status < 300 || status > 399 || curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
      location == nullptr) {
    return AfterReply::last;
  }
  char* current = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &current);
  const std::string target = location;
  if (current == nullptr || !followsRedirect(request.redirectPolicy, current, target.c_str())) {
    return AfterReply::last;
  }
  if (redirects == kMaxRedirects) return AfterReply::tooManyRedirects;
  // As browsers do: 303 always, and 301 and 302 after a POST, go on as GET.
  if (method != "GET" && method != "HEAD" && (status == 303 || ((status == 301 || status == 302) && method == "POST"))) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    method = "GET";
  }
  curl_easy_setopt(h, CURLOPT_URL, target.c_str());
  return AfterReply::redirected;
}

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
  CurlEasy easy;
  if (easy.handle() == nullptr) {
    result.error = makeURLError(URLErrorCode::Unknown, "cannot create a transfer");
    return result;
  }
  CURL* h = easy.handle();
  const double idleSeconds = std::min(request.timeoutInterval, configuration.timeoutIntervalForRequest);
  CurlReply reply(cancelled, configuration.maximumResponseBytes,
                  std::chrono::milliseconds(curlMilliseconds(idleSeconds)));
  std::string method = request.httpMethod.empty() ? "GET" : request.httpMethod;
  setUpTransfer(easy, request, configuration, reply, method);
  double totalSeconds = configuration.timeoutIntervalForResource;
  if (request.totalTimeoutInterval) totalSeconds = std::min(totalSeconds, *request.totalTimeoutInterval);
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(curlMilliseconds(totalSeconds));

  for (int redirects = 0;; ++redirects) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) {
      result.error = makeURLError(URLErrorCode::TimedOut);
      return result;
    }
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, curlTimeLeft(left));
    reply.startHop();
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
      result.error = reply.errorFor(code, easy.errorText());
      return result;
    }
    const AfterReply after = followRedirect(h, request, method, redirects);
    if (after == AfterReply::last) break;
    if (after == AfterReply::tooManyRedirects) {
      result.error = makeURLError(URLErrorCode::HTTPTooManyRedirects);
      return result;
    }
  }
  URL url = request.url;
  char* effective = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    if (auto parsed = URL::parse(effective)) url = *parsed;
  }
  result.response = easy.response(std::move(url), reply);
  result.body = std::move(reply.body);
  return result;
}

}  // namespace platform
