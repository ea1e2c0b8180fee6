// How a failed foreground download is classified and described.
#include "ActivityController/CoverStore.h"
#include "platform/net/URLError.h"

namespace tessaly {

CoverAttempt CoverStore::mapDownloadError(const platform::Error& error) {
  using platform::URLErrorCode;
  const bool urlError = error.domain == platform::kURLErrorDomain;
  if (urlError && (error.code == static_cast<std::int64_t>(URLErrorCode::BadURL) ||
                   error.code == static_cast<std::int64_t>(URLErrorCode::UnsupportedURL))) {
    return CoverAttempt::finished(CoverSave::rejected("invalid_url", std::nullopt, error.description));
  }
  return CoverAttempt::interrupted("network", networkMessage(error));
}

std::string CoverStore::networkMessage(const platform::Error& error) {
  return error.domain + " " + std::to_string(error.code) + ": " + error.description;
}

}  // namespace tessaly
