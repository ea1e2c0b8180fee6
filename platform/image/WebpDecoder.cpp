// WebP through libwebp, which scales while it decodes. It needs the whole
// file in memory, charged to the decode like everything libwebp allocates
// (its Huffman tables, transforms, colour cache, pixels and an alpha
// plane's, its scaler), which the decode counts as it is allocated.
#include <string>

#include <webp/decode.h>

#include "platform/image/ImageDecoders.h"
#include "platform/image/ImageResampler.h"

namespace platform::image {

std::optional<DecodedImage> decodeWebp(ImageByteReader& in, ImageTarget target, DecoderMemory& memory) {
  try {
    // The container's size (after its first 8 bytes) says how much to hold.
    const std::string_view riff = in.peek(8);
    if (riff.size() < 8) return std::nullopt;
    const std::uint64_t declared = 8u + (static_cast<std::uint64_t>(static_cast<std::uint8_t>(riff[4])) |
                                         static_cast<std::uint64_t>(static_cast<std::uint8_t>(riff[5])) << 8 |
                                         static_cast<std::uint64_t>(static_cast<std::uint8_t>(riff[6])) << 16 |
                                         static_cast<std::uint64_t>(static_cast<std::uint8_t>(riff[7])) << 24);
    // Bytes after the container are never read, as libwebp ignores them.
    if (!memory.charge(declared)) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(declared), '\0');
    bytes.resize(in.read(bytes.data(), bytes.size()));
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return std::nullopt;
    if (WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK) return std::nullopt;
    const WebPBitstreamFeatures& features = config.input;
    if (features.has_animation) return std::nullopt;
    if (!admitted(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height), target)) {
      return std::nullopt;
    }
    const PixelSize size = targetSize(features.width, features.height, target);
    const std::size_t resultBytes = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4;
    if (!memory.charge(resultBytes)) return std::nullopt;
    DecodedImage decoded;
    decoded.format = ImageFormat::Webp;
    decoded.width = size.width;
    decoded.height = size.height;
    decoded.sourceWidth = features.width;
    decoded.sourceHeight = features.height;
    decoded.rgba.resize(resultBytes);
    if (size.width != features.width || size.height != features.height) {
      config.options.use_scaling = 1;
      config.options.scaled_width = size.width;
      config.options.scaled_height = size.height;
    }
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = decoded.rgba.data();
    config.output.u.RGBA.stride = size.width * 4;
    config.output.u.RGBA.size = decoded.rgba.size();
    const VP8StatusCode status = WebPDecode(data, bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return std::nullopt;
    return decoded;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace platform::image
