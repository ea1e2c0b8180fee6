#pragma once
// Internal to the image loader: one decoder per format, each reading the
// whole image from the reader and giving it at the target's size (see
// ImageLoader.h for the contract and the limits). None throws.
#include <cstdint>
#include <optional>

#include "platform/image/DecoderMemory.h"
#include "platform/image/ImageByteReader.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageResampler.h"

namespace platform::image {

// Each decodes within `memory`: what it allocates itself is charged there
// before it is made, and what its library allocates is counted there.
std::optional<DecodedImage> decodePng(ImageByteReader& in, ImageTarget target, DecoderMemory& memory);
std::optional<DecodedImage> decodeJpeg(ImageByteReader& in, ImageTarget target, DecoderMemory& memory);
std::optional<DecodedImage> decodeWebp(ImageByteReader& in, ImageTarget target, DecoderMemory& memory);
std::optional<DecodedImage> decodeGif(ImageByteReader& in, ImageTarget target, DecoderMemory& memory);

// Within kMaxImageDimension on each side and kMaxImagePixels in all.
bool withinImageLimits(std::uint64_t width, std::uint64_t height);

// The judgement a decode makes from the header, before any pixel: a
// width x height image within the image limits, and its result for
// `target` within kMaxDecodedPixels. Memory is not judged here: it is
// counted as it is allocated (DecoderMemory).
bool admitted(std::uint64_t width, std::uint64_t height, ImageTarget target);

}  // namespace platform::image
