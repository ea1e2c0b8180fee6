/*
 * Validates the geometry, owns the pixel buffer that a cairo ARGB32 surface draws into, and
 * forwards transform, state and fill calls to cairo; data() turns cairo's native-endian words into
 * R, G, B, A bytes on demand.
 */
#include "platform/coregraphics/BitmapContext.h"

#include <cairo.h>

#include <cstring>

namespace platform {

std::unique_ptr<BitmapContext> BitmapContext::make(int width, int height, int bitsPerComponent, int bytesPerRow,
                                                   ColorSpace, BitmapAlpha) {
  // For width 10 cairo's stride is 40, so bytesPerRow 40 or 44 passes while 36 (too short) and 42
  // (not a multiple of 4) fail.
  if (width <= 0 || height <= 0 || bitsPerComponent != 8) return nullptr;
  // cairo wants rows of whole 32-bit words and at least its own stride.
  if (bytesPerRow % 4 != 0 || bytesPerRow < cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)) return nullptr;
  // Rejects a height whose total byte count would overflow size_t before anything is allocated.
  if (static_cast<std::size_t>(height) > SIZE_MAX / static_cast<std::size_t>(bytesPerRow)) return nullptr;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(height) * static_cast<std::size_t>(bytesPerRow), 0);
  std::unique_ptr<BitmapContext> context(new BitmapContext(width, height, bytesPerRow, std::move(pixels)));
  // cairo reports a bad surface or context through its status, so both are checked before the
  // context is handed out.
  if (cairo_surface_status(context->surface_) != CAIRO_STATUS_SUCCESS ||
      cairo_status(context->cairo_) != CAIRO_STATUS_SUCCESS) {
    return nullptr;
  }
  return context;
}

BitmapContext::BitmapContext(int width, int height, int bytesPerRow, std::vector<std::uint8_t> pixels)
    : width_(width), height_(height), bytesPerRow_(bytesPerRow), pixels_(std::move(pixels)) {
  // cairo keeps drawing through this pointer, so pixels_ must never be resized.
  surface_ = cairo_image_surface_create_for_data(pixels_.data(), CAIRO_FORMAT_ARGB32, width, height, bytesPerRow);
  cairo_ = cairo_create(surface_);
}

BitmapContext::~BitmapContext() {
  cairo_destroy(cairo_);
  cairo_surface_destroy(surface_);
}

void BitmapContext::scaleCTM(double sx, double sy) { cairo_scale(cairo_, sx, sy); }

void BitmapContext::translateCTM(double tx, double ty) { cairo_translate(cairo_, tx, ty); }

void BitmapContext::saveGState() {
  cairo_save(cairo_);
  ++savedStates_;
}

void BitmapContext::restoreGState() {
  // cairo puts the context into an error state on an unmatched restore.
  if (savedStates_ == 0) return;
  --savedStates_;
  cairo_restore(cairo_);
}

void BitmapContext::fillRect(double x, double y, double width, double height, const ColorRGBA& color) {
  cairo_set_source_rgba(cairo_, color.red, color.green, color.blue, color.alpha);
  cairo_rectangle(cairo_, x, y, width, height);
  cairo_fill(cairo_);
}

const std::uint8_t* BitmapContext::data() {
  if (cairo_status(cairo_) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(surface_);
  // Padding bytes past width * 4 in each row stay zero in the copy.
  rgba_.assign(pixels_.size(), 0);
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* row = pixels_.data() + static_cast<std::size_t>(y) * bytesPerRow_;
    std::uint8_t* out = rgba_.data() + static_cast<std::size_t>(y) * bytesPerRow_;
    for (int x = 0; x < width_; ++x) {
      std::uint32_t argb;
      // Alpha sits in the word's top byte; e.g. 0x80800000 becomes bytes 80, 00, 00, 80, still
      // premultiplied as cairo stores it.
      std::memcpy(&argb, row + 4 * x, sizeof argb);
      out[4 * x + 0] = static_cast<std::uint8_t>(argb >> 16);
      out[4 * x + 1] = static_cast<std::uint8_t>(argb >> 8);
      out[4 * x + 2] = static_cast<std::uint8_t>(argb);
      out[4 * x + 3] = static_cast<std::uint8_t>(argb >> 24);
    }
  }
  return rgba_.data();
}

}  // namespace platform
