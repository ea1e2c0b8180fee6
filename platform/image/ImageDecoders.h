#pragma once
// Internal to the image loader: one decoder per format, each reading the
// whole image from the reader and giving it at the request's size (see
// ImageLoader.h for the contract and the limits). None throws.
#include <cstdint>
#include <optional>

#include "platform/image/ImageByteReader.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageResampler.h"

namespace platform::image {

// What to make, and the size the limits are judged for: the same but for
// imageFileDecodes, which makes a thumbnail and judges the caller's size.
struct DecodeRequest {
  ImageTarget size;
  ImageTarget judged;
};

std::optional<DecodedImage> decodePng(ImageByteReader& in, const DecodeRequest& request);
std::optional<DecodedImage> decodeJpeg(ImageByteReader& in, const DecodeRequest& request);
std::optional<DecodedImage> decodeWebp(ImageByteReader& in, const DecodeRequest& request);
std::optional<DecodedImage> decodeGif(ImageByteReader& in, const DecodeRequest& request);

// Within kMaxImageDimension on each side and kMaxImagePixels in all.
bool withinImageLimits(std::uint64_t width, std::uint64_t height);

// What every decode holds besides its library's and the reduction's
// memory: the reader's buffer, the library's structures and tables.
inline constexpr std::uint64_t kDecodeOverheadBytes = 256u * 1024u;

// The one judgement of a decode, made from the header before any pixel: a
// width x height image within the image limits, its result for `judged`
// within kMaxDecodedPixels, and `bytes` (what the decoder estimates it
// holds at once for `judged`, the reduction and the result included) plus
// kDecodeOverheadBytes within kMaxDecoderMemory.
bool admitted(std::uint64_t width, std::uint64_t height, ImageTarget judged, std::uint64_t bytes);

}  // namespace platform::image
