// How a failed foreground download is classified and described.
#include <initializer_list>

#include "ActivityController/CoverStore.h"
#include "platform/net/URLError.h"

namespace tessaly {

namespace {

bool isURLError(const platform::Error& error, std::initializer_list<platform::URLErrorCode> codes) {
  if (error.domain != platform::kURLErrorDomain) return false;
  for (auto code : codes) {
    if (error.code == static_cast<std::int64_t>(code)) return true;
  }
  return false;
}

}  // namespace

CoverAttempt CoverStore::mapDownloadError(const platform::Error& error) {
  using platform::URLErrorCode;
  if (isURLError(error, {URLErrorCode::BadURL, URLErrorCode::UnsupportedURL})) {
    return CoverAttempt::finished(CoverSave::rejected("invalid_url", std::nullopt, error.description));
  }
  // A full disk is no network fault, and handing the cover over would only
  // fill the disk again.
  if (isFileWriteError(error)) {
    return CoverAttempt::finished(CoverSave::rejected("file_write", std::nullopt, error.description));
  }
  // The background session would refuse it the same way.
  if (isTooLargeError(error)) return CoverAttempt::finished(CoverSave::rejected("too_large", std::nullopt, tooLargeMessage()));
  return CoverAttempt::interrupted("network", networkMessage(error));
}

bool CoverStore::isFileWriteError(const platform::Error& error) {
  return isURLError(error, {platform::URLErrorCode::CannotCreateFile, platform::URLErrorCode::CannotWriteToFile});
}

bool CoverStore::isTooLargeError(const platform::Error& error) {
  return isURLError(error, {platform::URLErrorCode::DataLengthExceedsMaximum});
}

std::string CoverStore::tooLargeMessage() {
  return "The cover is larger than " + std::to_string(kMaxCoverDownloadBytes) + " bytes";
}

std::string CoverStore::networkMessage(const platform::Error& error) {
  return error.domain + " " + std::to_string(error.code) + ": " + error.description;
}

}  // namespace tessaly
