/*
 * Checks the bitmap drawing context and layer rendering by reading raw bytes back out of the pixel
 * buffer. Each test builds an 8-bit RGBA context with premultiplied alpha and draws through
 * fillRect or a layer tree. It then inspects single pixels with pixelAt, which indexes the buffer
 * by row stride and four bytes per pixel. The tests fix which geometries the factory rejects, the
 * byte order and rounding of colours, how the transform stack composes, and the order in which
 * layers draw.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/coregraphics/BitmapContext.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"

namespace platform {
namespace {

using Pixel = std::array<int, 4>;

std::unique_ptr<BitmapContext> makeContext(int width = 4, int height = 4) {
  // Rows are packed tightly at four bytes per pixel, so the default 4x4 context has 16-byte rows.
  return BitmapContext::make(width, height, 8, width * 4, ColorSpace::DeviceRGB, BitmapAlpha::PremultipliedLast);
}

Pixel pixelAt(BitmapContext& context, int x, int y) {
  // Uses bytesPerRow rather than width * 4, so the lookup stays right for padded rows such as the
  // 32-byte rows of the wide case below. There, pixel (3, 1) starts at byte 32 + 12 = 44.
  const std::uint8_t* p = context.data() + y * context.bytesPerRow() + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

TEST(BitmapContextTest, refusesGeometryItCannotDrawInto) {
  struct Case {
    const char* name;
    int width, height, bits, bytesPerRow;
  };
  // Each case breaks one rule: a non-positive size, a bit depth other than 8, rows shorter than
  // width * 4 (12 < 16), or a row length that is not a multiple of four bytes (18).
  const Case cases[] = {
      {"zero width", 0, 4, 8, 16},     {"negative height", 4, -1, 8, 16}, {"16 bits", 4, 4, 16, 32},
      {"rows too short", 4, 4, 8, 12}, {"rows not in words", 4, 4, 8, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(BitmapContext::make(c.width, c.height, c.bits, c.bytesPerRow, ColorSpace::DeviceRGB,
                                     BitmapAlpha::PremultipliedLast));
  }
  // Rows longer than needed are accepted: 32 bytes per row for 4 pixels leaves 16 bytes of padding
  // per row, which pixelAt skips through bytesPerRow.
  auto wide = BitmapContext::make(4, 2, 8, 32, ColorSpace::DeviceRGB, BitmapAlpha::PremultipliedLast);
  ASSERT_TRUE(wide);
  wide->fillRect(3, 1, 1, 1, {0, 0, 1, 1});
  EXPECT_EQ(pixelAt(*wide, 3, 1), (Pixel{0, 0, 255, 255}));
}

TEST(BitmapContextTest, pixelsAreRGBAPremultipliedFromTheTopLeft) {
  auto context = makeContext();
  ASSERT_TRUE(context);
  EXPECT_EQ(pixelAt(*context, 0, 0), (Pixel{0, 0, 0, 0}));
  // Components are 0..1 doubles, and 0.5 becomes 128, so the conversion rounds 127.5 up rather
  // than truncating it.
  context->fillRect(0, 0, 1, 1, {1, 0.5, 0, 1});
  // White at half alpha is stored premultiplied: each colour byte is 1 * 0.5 * 255 rounded to 128,
  // the same as the alpha byte.
  context->fillRect(1, 0, 1, 1, {1, 1, 1, 0.5});
  EXPECT_EQ(pixelAt(*context, 0, 0), (Pixel{255, 128, 0, 255}));
  EXPECT_EQ(pixelAt(*context, 1, 0), (Pixel{128, 128, 128, 128}));
  // Row 1 is untouched, which confirms that y counts down from the top row.
  EXPECT_EQ(pixelAt(*context, 0, 1), (Pixel{0, 0, 0, 0}));
}

TEST(BitmapContextTest, transformsScaleTranslateAndRestore) {
  auto context = makeContext();
  // The scale is applied before the save, so it belongs to the saved state and survives both
  // restores.
  context->scaleCTM(0.5, 0.5);
  context->saveGState();
  // The translation is in the scaled space: (4, 2) user units become (2, 1) pixels, and the 2x2
  // rectangle covers a single pixel.
  context->translateCTM(4, 2);
  context->fillRect(0, 0, 2, 2, {1, 1, 1, 1});  // the pixel at (2, 1)
  context->restoreGState();
  context->restoreGState();                      // unmatched: ignored
  context->fillRect(0, 0, 2, 2, {1, 0, 0, 1});  // the pixel at (0, 0): the scale stays
  EXPECT_EQ(pixelAt(*context, 2, 1), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(pixelAt(*context, 0, 0), (Pixel{255, 0, 0, 255}));
  // (1, 1) stays clear because the second fill kept the half scale and covered one pixel, not the
  // 2x2 block it would cover unscaled.
  EXPECT_EQ(pixelAt(*context, 1, 1), (Pixel{0, 0, 0, 0}));
  EXPECT_TRUE(context->data());
}

TEST(LayerTest, rendersItsBackgroundThenVisibleSublayersAtTheirFrames) {
  // Frames are in the parent's coordinates: the child sits at (2, 2), and the grandchild at
  // child-relative (1, 1) lands on pixel (3, 3).
  auto root = View::make({0, 0, 4, 4});
  root->setBackgroundColor(ColorRGBA{0, 0, 1, 1});
  auto child = View::make({2, 2, 2, 2});
  child->setBackgroundColor(ColorRGBA{1, 0, 0, 1});
  auto grandchild = View::make({1, 1, 1, 1});
  grandchild->setBackgroundColor(ColorRGBA{0, 1, 0, 1});
  child->addSubview(grandchild);
  root->addSubview(child);
  auto hidden = View::make({0, 0, 1, 1});
  hidden->setBackgroundColor(ColorRGBA{1, 1, 1, 1});
  root->addSubview(hidden);
  // The view is hidden only after it was added. Pixel (0, 0) staying blue shows the flag is
  // honoured at render time, since the white would otherwise cover it.
  hidden->setHidden(true);

  auto context = makeContext();
  root->layer().renderInContext(*context);
  EXPECT_EQ(pixelAt(*context, 0, 0), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(pixelAt(*context, 2, 2), (Pixel{255, 0, 0, 255}));
  // Green at (3, 3) shows sublayers draw after their parent's background, over the child's red.
  EXPECT_EQ(pixelAt(*context, 3, 3), (Pixel{0, 255, 0, 255}));
  // A view without a background colour draws nothing of its own.
  auto clear = makeContext();
  View::make({0, 0, 4, 4})->layer().renderInContext(*clear);
  EXPECT_EQ(pixelAt(*clear, 1, 1), (Pixel{0, 0, 0, 0}));
}

}  // namespace
}  // namespace platform
