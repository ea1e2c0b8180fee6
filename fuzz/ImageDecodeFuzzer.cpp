// The platform's image decoding on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/image/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = platform::decodeImage(std::string_view(reinterpret_cast<const char*>(data), size));
  if (image && image->rgba.size() != static_cast<std::size_t>(image->width) * image->height * 4) std::abort();
  return 0;
}
