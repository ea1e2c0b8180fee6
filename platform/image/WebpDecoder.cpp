// WebP through libwebp, which scales while it decodes. It needs the whole
// file in memory, counted in the decoder's memory.
#include <string>

#include <webp/decode.h>

#include "platform/image/ImageDecoders.h"
#include "platform/image/ImageResampler.h"

namespace platform::image {

namespace {

// What a decode for `target` holds at once, from the header: the file; a
// lossless image's pixels whole, 4 bytes each, and 16 rows of its cache; a
// lossy one's alpha plane whole, 1 byte a pixel, and its macroblock rows
// (under 100 bytes per column); the scaler's rows and the result.
std::uint64_t webpDecodeBytes(std::uint64_t fileBytes, const WebPBitstreamFeatures& features, ImageTarget target) {
  const auto width = static_cast<std::uint64_t>(features.width);
  const std::uint64_t pixels = width * static_cast<std::uint64_t>(features.height);
  const bool lossy = features.format == 1;
  std::uint64_t bytes = fileBytes;
  if (lossy) {
    bytes += width * 128 + (features.has_alpha ? pixels : 0);
  } else {
    bytes += pixels * 4 + width * 16 * 4;
  }
  const PixelSize out = targetSize(features.width, features.height, target);
  const auto outWidth = static_cast<std::uint64_t>(out.width);
  return bytes + (width + outWidth) * 4 * 8 + outWidth * static_cast<std::uint64_t>(out.height) * 4;
}

}  // namespace

std::optional<DecodedImage> decodeWebp(ImageByteReader& in, const DecodeRequest& request) {
  try {
    // The container's size (after its first 8 bytes) says how much to hold.
    const std::string_view riff = in.peek(8);
    if (riff.size() < 8) return std::nullopt;
    const std::uint64_t declared = 8u + (static_cast<std::uint64_t>(static_cast<std::uint8_t>(riff[4])) |
                                         static_cast<std::uint64_t>(static_cast<std::uint8_t>(riff[5])) << 8 |
                                         static_cast<std::uint64_t>(static_cast<std::uint8_t>(riff[6])) << 16 |
                                         static_cast<std::uint64_t>(static_cast<std::uint8_t>(riff[7])) << 24);
    if (declared > kMaxDecoderMemory) return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(declared));
    if (!in.readAll(bytes, kMaxDecoderMemory)) return std::nullopt;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return std::nullopt;
    if (WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK) return std::nullopt;
    const WebPBitstreamFeatures& features = config.input;
    if (features.has_animation) return std::nullopt;
    if (!admitted(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height),
                  request.judged, webpDecodeBytes(bytes.size(), features, request.judged))) {
      return std::nullopt;
    }
    const PixelSize target = targetSize(features.width, features.height, request.size);
    DecodedImage decoded;
    decoded.format = ImageFormat::Webp;
    decoded.width = target.width;
    decoded.height = target.height;
    decoded.sourceWidth = features.width;
    decoded.sourceHeight = features.height;
    decoded.rgba.resize(static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height) * 4);
    if (target.width != features.width || target.height != features.height) {
      config.options.use_scaling = 1;
      config.options.scaled_width = target.width;
      config.options.scaled_height = target.height;
    }
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = decoded.rgba.data();
    config.output.u.RGBA.stride = target.width * 4;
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
