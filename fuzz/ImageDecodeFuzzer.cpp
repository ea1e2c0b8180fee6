// The platform's image loader on any bytes, at the cover check's size and at
// a drawn cover's size.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(bytes, 32);
  check(bytes, 243);
  return 0;
}
