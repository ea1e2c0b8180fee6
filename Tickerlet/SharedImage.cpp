#include "Tickerlet/SharedImage.h"

#include <optional>
#include <utility>

#include "Tickerlet/TessalyLogo.h"
#include "platform/foundation/FileManager.h"
#include "platform/image/ImageDecoder.h"

namespace tickerlet {

using namespace platform::view;

namespace {

std::optional<View> coverImage(const std::string& imageName) {
  auto container = platform::FileManager::containerPath(kAppGroupIdentifier);
  if (!container || !isPlainFileName(imageName)) return std::nullopt;
  const auto path = *container / imageName;
  auto decoded = platform::decodeImageFile(path);
  if (!decoded) return std::nullopt;
  return View::fileImage(path, decoded->width, decoded->height);
}

}  // namespace

bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

View SharedImage::body() const {
  View image = coverImage(imageName).value_or(logoImage());
  return std::move(image)
      .resizable(EdgeInsets{}, ResizingMode::Stretch)
      .aspectRatio(std::nullopt, ContentMode::Fill)
      .frame(width, height, Alignment::Center)
      .clipShape(RoundedRectangle{cornerRadius, RoundedCornerStyle::Continuous})
      .named("SharedImage");
}

}  // namespace tickerlet
