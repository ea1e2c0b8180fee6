#pragma once
// A CoreGraphics bitmap context over a cairo image surface. Its memory is
// `height` rows of `bytesPerRow` bytes, 8 bits per component, device RGB,
// alpha premultiplied and stored last (bytes R, G, B, A per pixel), cleared
// to transparent black. The origin is the top-left corner, y grows downward
// (as in UIKit's drawing). The current transform starts as the identity and
// can be scaled and translated; saveGState()/restoreGState() push and pop it.
// Fills are antialiased and composited over what is there. Not thread-safe:
// one context is drawn on one thread at a time; drawing never blocks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/ColorRGBA.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace platform {

enum class ColorSpace { DeviceRGB };
enum class BitmapAlpha { PremultipliedLast };

class BitmapContext {
public:
  // None when the geometry cannot be drawn into: a side that is not
  // positive, bits per component other than 8, rows shorter than the width
  // or not a multiple of 4 bytes, or a surface that cairo refuses.
  static std::unique_ptr<BitmapContext> make(int width, int height, int bitsPerComponent, int bytesPerRow,
                                             ColorSpace colorSpace, BitmapAlpha alpha);
  ~BitmapContext();
  BitmapContext(const BitmapContext&) = delete;
  BitmapContext& operator=(const BitmapContext&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int bytesPerRow() const { return bytesPerRow_; }

  void scaleCTM(double sx, double sy);
  void translateCTM(double tx, double ty);
  void saveGState();
  // A restore without a matching save is ignored.
  void restoreGState();

  // Fills the rectangle (in current user space) with the colour.
  void fillRect(double x, double y, double width, double height, const ColorRGBA& color);

  // The pixel memory as laid out above, after all drawing so far; null when
  // the drawing failed and the memory is not available.
  const std::uint8_t* data();

private:
  BitmapContext(int width, int height, int bytesPerRow, std::vector<std::uint8_t> pixels);

  const int width_;
  const int height_;
  const int bytesPerRow_;
  std::vector<std::uint8_t> pixels_;  // cairo's native-endian ARGB words
  std::vector<std::uint8_t> rgba_;    // the same pixels as R, G, B, A bytes
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cairo_ = nullptr;
  int savedStates_ = 0;
};

}  // namespace platform
