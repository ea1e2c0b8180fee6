#pragma once
// The image formats' own libraries called directly, as a benchmark's
// reference for the platform's loader: each decodes the whole image in
// memory the plain way (libjpeg-turbo's scanlines at its n/8 scaling,
// libpng's rows, libwebp's one call, giflib's lines of the first frame)
// and gives a checksum of its pixels, so that nothing is optimised away.
// Throws std::runtime_error on a file the library refuses.
#include <cstdint>
#include <string_view>

namespace platform::testing {

// RGB at scaleNumerator/8 (8: every pixel).
std::uint64_t libjpegDecode(std::string_view bytes, int scaleNumerator);
// The smallest n of libjpeg's n/8 scaling whose result is at least
// width x height.
int libjpegScaleFor(int imageWidth, int imageHeight, int width, int height);
// Row by row, as stored but 8 bits a channel (palettes and transparency
// expanded).
std::uint64_t libpngDecode(std::string_view bytes);
// RGBA at width x height (0: the image's size).
std::uint64_t libwebpDecode(std::string_view bytes, int width = 0, int height = 0);
// The first frame's palette indices, line by line.
std::uint64_t giflibDecode(std::string_view bytes);

}  // namespace platform::testing
