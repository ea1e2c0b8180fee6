#include "platform/net/CurlTransfer.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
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

// The origin of an http or https URL, from the same parts that its request
// is built from, with the scheme's default port filled in.
Origin originOf(const URL& url) {
  std::string port = url.port();
  if (port.empty()) port = url.scheme() == "https" ? "443" : "80";
  return Origin{url.scheme(), asciiLowercase(url.host()), port};
}

struct CurlUrlFree {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

bool isHttp(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// What libcurl is given for `url`: the serialisation of the URL's own
// parts, never the text it was made from, so that what the platform decided
// about the URL is what is fetched. An http or https URL without a host, or
// with user info (an '@' in the authority, which other parsers read a host
// out of differently), is refused as the phone refuses a URL it cannot
// load; so is one in which libcurl would read another host.
std::variant<CurlUrl, Error> requestTarget(const URL& url) {
  if (!isHttp(url.scheme()) || url.host().empty() || url.hasUserInfo()) {
    return makeURLError(URLErrorCode::UnsupportedURL);
  }
  CurlUrl handle(curl_url());
  if (!handle) return makeURLError(URLErrorCode::Unknown, "cannot create a transfer");
  const std::string host = url.hostIsIPLiteral() ? "[" + url.host() + "]" : url.host();
  std::string text = url.scheme() + "://" + host;
  if (!url.port().empty()) text += ":" + url.port();
  text += url.encodedPath().empty() ? "/" : url.encodedPath();
  if (url.encodedQuery()) text += "?" + *url.encodedQuery();
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return makeURLError(URLErrorCode::BadURL);
  }
  char* read = nullptr;
  const bool sameHost = curl_url_get(handle.get(), CURLUPART_HOST, &read, 0) == CURLUE_OK && read != nullptr &&
                        asciiLowercase(read) == asciiLowercase(host);
  curl_free(read);
  if (!sameHost) return makeURLError(URLErrorCode::UnsupportedURL);
  return handle;
}

// The Location header of the reply, as sent.
const std::string* locationOf(const CurlReply& reply) {
  for (const auto& [name, value] : reply.headers) {
    if (asciiLowercase(name) == "location") return &value;
  }
  return nullptr;
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where a finished hop leads: the final reply (nothing), the next hop's URL,
// or the error that ends the transfer.
using NextHop = std::variant<std::monostate, URL, Error>;

// The one redirect rule of every transfer.
NextHop nextHop(CURL* h, const CurlReply& reply, const URL& current, URLRedirectPolicy policy, int redirects) {
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  const std::string* location = isRedirect(status) ? locationOf(reply) : nullptr;
  if (location == nullptr || location->empty()) return std::monostate{};
  // Resolved by the platform's own parser, not libcurl's: the target is the
  // URL that the rules below and the next hop's request both see.
  auto next = current.resolve(*location);
  if (!next) return makeURLError(URLErrorCode::BadURL);
  if (policy == URLRedirectPolicy::SameOrigin) {
    if (!isHttp(next->scheme()) || originOf(current) != originOf(*next)) return std::monostate{};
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
  auto target = requestTarget(request.url);
  if (auto* error = std::get_if<Error>(&target)) {
    result.error = std::move(*error);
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
    // The handle stays set on the easy handle until the next hop's replaces it.
    curl_easy_setopt(h, CURLOPT_CURLU, std::get<CurlUrl>(target).get());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, curlTimeLeft(left));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(connectMs, curlTimeLeft(left)));
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
      result.error = reply.errorFor(code, easy.errorText());
      return result;
    }
    NextHop next = nextHop(h, reply, current, request.redirectPolicy, redirects);
    if (auto* error = std::get_if<Error>(&next)) {
      result.error = std::move(*error);
      return result;
    }
    auto* nextURL = std::get_if<URL>(&next);
    if (nextURL == nullptr) break;
    auto nextTarget = requestTarget(*nextURL);
    if (auto* error = std::get_if<Error>(&nextTarget)) {
      result.error = std::move(*error);
      return result;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    methodAfterRedirect(h, status, method);
    current = std::move(*nextURL);
    target = std::move(nextTarget);
  }
  result.response = easy.response(std::move(current), reply);
  if (!bodyFile) result.body = std::move(reply.body);
  return result;
}

}  // namespace platform
