#pragma once
// Internal to the image loader: one decoder per format, each reading the
// whole image from the reader and giving at most maxPixelSize on its longer
// side (see ImageLoader.h for the contract and the limits). None throws.
#include <cstdint>
#include <optional>

#include "platform/image/ImageByteReader.h"
#include "platform/image/ImageLoader.h"

namespace platform::image {

std::optional<DecodedImage> decodePng(ImageByteReader& in, int maxPixelSize);
std::optional<DecodedImage> decodeJpeg(ImageByteReader& in, int maxPixelSize);
std::optional<DecodedImage> decodeWebp(ImageByteReader& in, int maxPixelSize);
std::optional<DecodedImage> decodeGif(ImageByteReader& in, int maxPixelSize);

// Within kMaxImageDimension on each side and kMaxImagePixels in all.
bool withinImageLimits(std::uint64_t width, std::uint64_t height);
// Within those limits, and what maxPixelSize asks for within
// kMaxDecodedPixels.
bool acceptableSize(std::uint64_t width, std::uint64_t height, int maxPixelSize);

}  // namespace platform::image
