#pragma once
// Internal to the image loader: collects the rows of an RGBA image, in any
// order, into an image of the same or a smaller size. Smaller images are
// averaged over boxes of source pixels, weighted by alpha; a source pixel
// never given counts as transparent (a GIF frame smaller than its screen).
// Memory: 4 bytes per target pixel at the same size, 36 when reducing.
#include <cstdint>
#include <vector>

namespace platform::image {

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The size of a width x height image reduced so that its longer side is at
// most maxPixelSize (kept as it is for kFullSize, zero or less).
PixelSize fitWithin(int width, int height, int maxPixelSize);

class ImageResampler {
public:
  // Throws std::bad_alloc.
  ImageResampler(PixelSize source, PixelSize target);

  // `count` pixels of source row y: pixel i is read at pixels + 4 * step * i
  // and lands in column x0 + step * i. Pixels outside the image are dropped.
  void addRow(int y, const std::uint8_t* pixels, int x0, int count, int step = 1);
  // The target's pixels; the resampler is spent.
  std::vector<std::uint8_t> finish();

private:
  PixelSize source_;
  PixelSize target_;
  bool same_;
  std::vector<int> column_;      // target column of each source column
  std::vector<std::uint32_t> columnCount_;  // source columns in each target column
  std::vector<std::uint32_t> rowCount_;
  std::vector<std::uint64_t> sums_;  // per target pixel: r*a, g*a, b*a, a
  std::vector<std::uint8_t> pixels_;  // at the same size
};

}  // namespace platform::image
