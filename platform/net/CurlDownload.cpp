#include "platform/net/CurlDownload.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "platform/net/CurlEasy.h"
#include "platform/net/CurlErrors.h"
#include "platform/net/CurlTransfer.h"
#include "platform/net/URLError.h"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Starts the file over for the next hop's body.
bool rewind(int fd) { return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0; }

// Where a finished hop leads: the final reply (nothing), the next hop's URL,
// or the error that ends the download.
using NextHop = std::variant<std::monostate, URL, Error>;

NextHop nextHop(CURL* h, const URL& current, int hopCount) {
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  char* location = nullptr;
  if (!isRedirect(status) || curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location) {
    return std::monostate{};
  }
  auto next = URL::parse(location);
  if (!next) return makeURLError(URLErrorCode::BadURL);
  // A secure request never continues in the clear.
  if (current.scheme() == "https" && next->scheme() != "https") return makeURLError(URLErrorCode::UnsupportedURL);
  if (hopCount + 1 > kMaxRedirects) return makeURLError(URLErrorCode::HTTPTooManyRedirects);
  return *next;
}

// Checks and readies one hop; an error when it cannot start.
std::optional<Error> startHop(CURL* h, const URL& current, SteadyClock::time_point deadline, double connectSeconds,
                              int fd, CurlReply& reply) {
  const std::string& scheme = current.scheme();
  if (scheme != "http" && scheme != "https") return makeURLError(URLErrorCode::UnsupportedURL);
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  if (remaining.count() <= 0) return makeURLError(URLErrorCode::TimedOut);
  if (!rewind(fd)) return makeURLError(URLErrorCode::Unknown, "cannot write the downloaded file");
  reply.startHop();
  curl_easy_setopt(h, CURLOPT_URL, current.absoluteString().c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, curlTimeLeft(remaining));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(curlMilliseconds(connectSeconds), curlTimeLeft(remaining)));
  return std::nullopt;
}

}  // namespace

DownloadTransferResult performDownload(const URLRequest& request, const URLSessionConfiguration& configuration,
                                       const std::atomic<bool>& cancelled, int fd) {
  ensureCurlGlobalInit();
  DownloadTransferResult result;
  CurlEasy easy;
  if (easy.handle() == nullptr) {
    result.error = makeURLError(URLErrorCode::Unknown, "cannot create a transfer");
    return result;
  }
  CURL* h = easy.handle();
  const double idleSeconds = std::min(request.timeoutInterval, configuration.timeoutIntervalForRequest);
  const double connectSeconds = std::min(configuration.connectTimeout, idleSeconds);
  const auto deadline =
      SteadyClock::now() + std::chrono::milliseconds(curlMilliseconds(configuration.timeoutIntervalForResource));
  CurlReply reply(cancelled, configuration.maximumResponseBytes,
                  std::chrono::milliseconds(curlMilliseconds(idleSeconds)));
  reply.fd = fd;
  easy.setUp(request, configuration, reply);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);

  URL current = request.url;
  for (int hopCount = 0;; ++hopCount) {
    if (auto error = startHop(h, current, deadline, connectSeconds, fd, reply)) {
      result.error = std::move(error);
      return result;
    }
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
      result.error = reply.errorFor(code, easy.errorText());
      return result;
    }
    NextHop next = nextHop(h, current, hopCount);
    if (auto* error = std::get_if<Error>(&next)) {
      result.error = std::move(*error);
      return result;
    }
    if (auto* url = std::get_if<URL>(&next)) {
      current = std::move(*url);
      continue;
    }
    result.response = easy.response(current, reply);
    return result;
  }
}

}  // namespace platform
