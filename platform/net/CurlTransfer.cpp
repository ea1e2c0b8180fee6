#include "platform/net/CurlTransfer.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>
#include <variant>

#include "platform/net/CurlEasy.h"
#include "platform/net/CurlErrors.h"
#include "platform/net/HttpText.h"
#include "platform/net/URLError.h"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

// The origin of an absolute URL, read by libcurl's own parser (the one that
// will connect to it), with the scheme's default port filled in.
std::optional<Origin> originOf(const std::string& url) {
  CURLU* handle = curl_url();
  if (handle == nullptr) return std::nullopt;
  std::optional<Origin> origin;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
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

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isHttp(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// Where a finished hop leads: the final reply (nothing), the next hop's URL,
// or the error that ends the transfer.
using NextHop = std::variant<std::monostate, URL, Error>;

// The one redirect rule of every transfer.
NextHop nextHop(CURL* h, const URL& current, URLRedirectPolicy policy, int redirects) {
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  char* location = nullptr;
  if (!isRedirect(status) || curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location) {
    return std::monostate{};
  }
  auto next = URL::parse(location);
  if (!next) return makeURLError(URLErrorCode::BadURL);
  if (policy == URLRedirectPolicy::SameOrigin) {
    const auto from = originOf(current.absoluteString());
    if (!from || from != originOf(next->absoluteString())) return std::monostate{};
  }
  // A secure request never continues in the clear.
  if (!isHttp(next->scheme()) || (current.scheme() == "https" && next->scheme() != "https")) {
    return makeURLError(URLErrorCode::UnsupportedURL);
  }
  if (redirects == kMaxRedirects) return makeURLError(URLErrorCode::HTTPTooManyRedirects);
  return *std::move(next);
}

// The request's method and body on top of the shared options.
void setMethod(CURL* h, const URLRequest& request, const std::string& method) {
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

// As browsers do: 303 always, and 301 and 302 after a POST, go on as GET.
void methodAfterRedirect(CURL* h, long status, std::string& method) {
  if (method != "GET" && method != "HEAD" && (status == 303 || ((status == 301 || status == 302) && method == "POST"))) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    method = "GET";
  }
}

// Starts the file over for the next hop's body.
bool rewind(int fd) { return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0; }

}  // namespace

TransferResult performTransfer(const URLRequest& request, const URLSessionConfiguration& sessionConfiguration,
                               const std::atomic<bool>& cancelled, std::optional<int> bodyFile) {
  // The request's own size bound applies where it is the smaller one.
  URLSessionConfiguration configuration = sessionConfiguration;
  if (request.maximumResponseBytes) {
    configuration.maximumResponseBytes = std::min(configuration.maximumResponseBytes, *request.maximumResponseBytes);
  }
  TransferResult result;
  if (!isHttp(request.url.scheme())) {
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
  const long connectMs = curlMilliseconds(std::min(configuration.connectTimeout, idleSeconds));
  double totalSeconds = configuration.timeoutIntervalForResource;
  if (request.totalTimeoutInterval) totalSeconds = std::min(totalSeconds, *request.totalTimeoutInterval);
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(curlMilliseconds(totalSeconds));
  CurlReply reply(cancelled, configuration.maximumResponseBytes,
                  std::chrono::milliseconds(curlMilliseconds(idleSeconds)));
  if (bodyFile) reply.fd = *bodyFile;
  easy.setUp(request, configuration, reply, {"Expect:"});  // no 100-continue round trip
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  std::string method = request.httpMethod.empty() ? "GET" : request.httpMethod;
  setMethod(h, request, method);

  URL current = request.url;
  for (int redirects = 0;; ++redirects) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) {
      result.error = makeURLError(URLErrorCode::TimedOut);
      return result;
    }
    if (bodyFile && !rewind(*bodyFile)) {
      result.error = CurlReply::fileWriteError(errno);
      return result;
    }
    reply.startHop();
    curl_easy_setopt(h, CURLOPT_URL, current.absoluteString().c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, curlTimeLeft(left));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(connectMs, curlTimeLeft(left)));
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
      result.error = reply.errorFor(code, easy.errorText());
      return result;
    }
    NextHop next = nextHop(h, current, request.redirectPolicy, redirects);
    if (auto* error = std::get_if<Error>(&next)) {
      result.error = std::move(*error);
      return result;
    }
    auto* target = std::get_if<URL>(&next);
    if (target == nullptr) break;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    methodAfterRedirect(h, status, method);
    current = std::move(*target);
  }
  result.response = easy.response(std::move(current), reply);
  if (!bodyFile) result.body = std::move(reply.body);
  return result;
}

}  // namespace platform
