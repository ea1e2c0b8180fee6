/*
 * Loads a cover from the app-group container and shows it filled and clipped to a rounded frame,
 * falling back to the logo when loading fails. coverPixelSize sets the decode size, so the image
 * is never decoded larger than the capped frame needs.
 */
#include "Tickerlet/SharedImage.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "LiveActivityContract/CoverSize.h"
#include "Tickerlet/TessalyLogo.h"
#include "platform/foundation/FileManager.h"
#include "platform/image/ImageLoader.h"

namespace tickerlet {

using namespace platform::view;

namespace {

std::optional<View> coverImage(const std::string& imageName, platform::ImageTarget target) {
  auto container = platform::FileManager::containerPath(kAppGroupIdentifier);
  // Names that are not plain file names are refused before any path is built.
  if (!container || !liveactivity::isPlainFileName(imageName)) return std::nullopt;
  const auto path = *container / imageName;
  auto decoded = platform::loadImageFile(path, target);
  if (!decoded) return std::nullopt;
  return View::fileImage(path, decoded->width, decoded->height);
}

}  // namespace

platform::ImageTarget coverPixelSize(double width, double height) {
  const auto pixels = [](double points) {
    const double side = points * liveactivity::kCoverPixelsPerPoint;
    // A frame of no size (or not a number) still gets a tiny image, never a
    // full decode.
    if (!(side >= 1)) return 1;
    // A side of 40.2 becomes 41. A side above kMaxImageDimension is capped to that limit before
    // rounding up.
    return static_cast<int>(std::ceil(std::min(side, static_cast<double>(platform::kMaxImageDimension))));
  };
  return platform::ImageTarget::filling(pixels(width), pixels(height));
}

View SharedImage::body() const {
  // The logo fallback is resized, filled and clipped exactly like a cover.
  View image = coverImage(imageName, coverPixelSize(width, height)).value_or(logoImage());
  return std::move(image)
      .resizable(EdgeInsets{}, ResizingMode::Stretch)
      .aspectRatio(std::nullopt, ContentMode::Fill)
      .frame(width, height, Alignment::Center)
      .clipShape(RoundedRectangle{cornerRadius, RoundedCornerStyle::Continuous})
      .named("SharedImage");
}

}  // namespace tickerlet
