#pragma once
// Real image files for tests and benchmarks, written by the formats' own
// libraries (libpng, libjpeg-turbo, libwebp, giflib) from pictures made row
// by row, so that large images need no full buffer.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::testing {

using Rgba = std::array<std::uint8_t, 4>;

inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};
inline constexpr Rgba kClear{0, 0, 0, 0};

struct TestPicture {
  int width = 0;
  int height = 0;
  std::function<void(int y, std::uint8_t* rgba)> row;  // width * 4 bytes of row y
};

// One colour throughout.
TestPicture solid(int width, int height, Rgba color);
// Four quadrants: red | green over blue | white; with `clearTopLeft` the red
// one is fully transparent instead.
TestPicture quadrants(int width, int height, bool clearTopLeft = false);
// Smooth colour ramps with a little texture, like a photograph to a coder.
TestPicture photoLike(int width, int height);

struct PngOptions {
  bool interlaced = false;
  bool sixteenBit = false;
  bool fast = false;  // least compression, for large pictures
};
std::string pngFile(const TestPicture& picture, PngOptions options = {});

// Cmyk and Ycck store Adobe's inverted values with an Adobe marker;
// PlainCmyk stores ink values and no marker.
enum class JpegColor { Rgb, Gray, Cmyk, Ycck, PlainCmyk };
struct JpegOptions {
  JpegColor color = JpegColor::Rgb;
  bool progressive = false;
  int quality = 90;
  bool fullChroma = false;  // 4:4:4 instead of the default 4:2:0
};
std::string jpegFile(const TestPicture& picture, JpegOptions options = {});

std::string webpFile(const TestPicture& picture, bool lossless);

// Palette of the four quadrant colours; transparent pixels get their own
// index. The frame may sit inside a larger logical screen.
struct GifOptions {
  bool interlaced = false;
  int screenWidth = 0;  // 0: the picture's
  int screenHeight = 0;
  int left = 0;
  int top = 0;
  // 256 colours (3 bits red, 3 green, 2 blue) for any picture, such as a
  // photograph; no transparency.
  bool fullPalette = false;
};
std::string gifFile(const TestPicture& picture, GifOptions options = {});

}  // namespace platform::testing
