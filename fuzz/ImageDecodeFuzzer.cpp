// The platform's image loader on any bytes, at the cover check's size, at a
// size to fit and at the extension's size to fill its cover frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/image/ImageLoader.h"

namespace {

void check(std::string_view bytes, int maxPixelSize) {
  const auto image = platform::loadImage(bytes, maxPixelSize);
  if (!image) return;
  if (image->rgba.size() != static_cast<std::size_t>(image->width) * image->height * 4) std::abort();
  if (image->width > maxPixelSize || image->height > maxPixelSize) std::abort();
}

// Filling: never larger than the image.
void checkFill(std::string_view bytes) {
  constexpr auto target = platform::ImageTarget::filling(153, 243);
  const auto image = platform::loadImage(bytes, target);
  if (!image) return;
  if (image->rgba.size() != static_cast<std::size_t>(image->width) * image->height * 4) std::abort();
  if (image->width > image->sourceWidth || image->height > image->sourceHeight) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(bytes, 32);
  check(bytes, 243);
  checkFill(bytes);
  return 0;
}
