// Where covers live, how a downloaded file is judged and put in place, and
// the image check.
#include "ActivityController/AppGroup.h"
#include "ActivityController/CoverStore.h"
#include "ActivityController/StoredCoverNames.h"
#include "LiveActivityContract/CoverFiles.h"
#include "LiveActivityContract/CoverSize.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UTF8.h"
#include "platform/image/ImageLoader.h"

namespace tessaly {
namespace fs = std::filesystem;
using platform::FileManager;

std::optional<std::string> CoverStore::coverFileName(const platform::URL& url) {
  // The last segment as written, then decoded: "x%2Fb.png" is refused, never
  // taken for "b.png".
  const std::string name = url.lastPathComponent();
  // A cover always names a plain file directly inside the container.
  if (!liveactivity::isPlainFileName(name)) return std::nullopt;
  // The name travels as text (to JavaScript, in reports, in the state and
  // the pending-cover record); bytes that are no text could not be named
  // there as they are on disk.
  if (!platform::isValidUTF8(name)) return std::nullopt;
  return name;
}

std::optional<fs::path> CoverStore::destinationPath(const std::string& fileName) {
  auto container = FileManager::containerPath(appGroupIdentifier());
  if (!container) return std::nullopt;
  return *container / fileName;
}

// The extension decodes a cover to fill its frame, and the decoder's limits
// depend on that size: the check judges a file for the same size, through
// the same loader, so a file that passes here shows there (and only such a
// file). Every byte is decoded, into a small thumbnail.
constexpr platform::ImageTarget kExtensionCoverSize =
    platform::ImageTarget::filling(liveactivity::kCoverFillWidthPixels, liveactivity::kCoverFillHeightPixels);

// A cover that the download accepts is one the loader opens.
static_assert(static_cast<std::uint64_t>(kMaxCoverDownloadBytes) <= platform::kMaxImageFileBytes);

platform::URLRequest CoverStore::coverRequest(const platform::URL& url) {
  platform::URLRequest request(url);
  request.maximumResponseBytes = kMaxCoverDownloadBytes;
  return request;
}

bool CoverStore::isDecodableImage(const fs::path& file) {
  return platform::imageFileDecodes(file, kExtensionCoverSize);
}

CoverSave CoverStore::saveDownloadedCover(const fs::path& location, const std::optional<platform::URLResponse>& response,
                                          const fs::path& destination) {
  if (!response || !response->isHTTP() || *response->statusCode != 200) {
    FileManager::removeFile(location);
    const std::optional<std::int64_t> status =
        response && response->isHTTP() ? std::optional<std::int64_t>(*response->statusCode) : std::nullopt;
    return CoverSave::rejected("http_status", status, "Status: " + std::to_string(status.value_or(0)));
  }
  if (!isDecodableImage(location)) {
    FileManager::removeFile(location);
    const std::string type = response->mimeType.empty() ? "no type" : response->mimeType;
    return CoverSave::rejected("invalid_image", 200, "Not a decodable image (" + type + ")");
  }
  std::optional<std::int64_t> bytes;
  if (auto attributes = FileManager::attributes(location)) bytes = static_cast<std::int64_t>(attributes->size);

  const std::string fileName = destination.filename().string();
  std::optional<platform::Error> error;
  if (FileManager::isRegularFile(destination)) {
    if (StoredCoverNames::shared().contains(fileName)) {
      error = FileManager::replaceItem(destination, location);
    } else {
      error = platform::Error{platform::kFileErrorDomain, 516,
                              "The file \"" + fileName + "\" couldn't be saved because another file of that name, "
                              "which the cover store did not write, is in the way."};
    }
  } else {
    // The move never replaces: a directory or a link in the way makes it fail.
    error = FileManager::moveItem(location, destination);
  }
  if (error) {
    if (!isDecodableImage(destination)) {
      FileManager::removeFile(location);
      return CoverSave::rejected("file_write", 200, error->description);
    }
  } else {
    StoredCoverNames::shared().insert(fileName);
  }
  FileManager::removeFile(location);
  return CoverSave::saved(bytes);
}

}  // namespace tessaly
