#pragma once
// Internal to the image loader: collects the rows of an image of 1 to 4
// 8-bit channels (grey, grey and alpha, RGB, RGBA), in any order, into an
// RGBA image of the same or a smaller size. Smaller images are averaged
// over boxes of source pixels, weighted by alpha; a source pixel never
// given counts as transparent (a GIF frame smaller than its screen).
// Rows given top to bottom are reduced one target row at a time; rows in
// any other order (interlaced files) are summed for the whole target first.
// Memory (resamplingBytes): 4 bytes per target pixel, and when reducing 4
// per source column and 32 per target pixel of the rows summed at once.
#include <cstdint>
#include <vector>

#include "platform/image/ImageLoader.h"

namespace platform::image {

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The size of a width x height image scaled for `target` (ImageLoader.h):
// never larger than the image, each side at least 1.
PixelSize targetSize(int width, int height, ImageTarget target);

enum class RowOrder { TopToBottom, Any };

// What an ImageResampler from source to target allocates.
std::uint64_t resamplingBytes(PixelSize source, PixelSize target, RowOrder order);

class ImageResampler {
public:
  // Throws std::bad_alloc.
  ImageResampler(PixelSize source, PixelSize target, RowOrder order);

  // `count` pixels of source row y, of `channels` bytes each: pixel i is
  // read at pixels + channels * step * i and lands in column x0 + step * i.
  // Pixels outside the image are dropped. With RowOrder::TopToBottom, y
  // never goes back.
  void addRow(int y, const std::uint8_t* pixels, int channels, int x0, int count, int step = 1);
  // Rows of palette indices (a GIF's): `palette` holds 256 RGBA entries,
  // each opaque or fully transparent (transparent ones for indices the
  // image has no colour for), set once before the rows.
  void setPalette(const std::uint8_t* palette);
  void addIndexedRow(int y, const std::uint8_t* indices, int x0, int count);
  // The target's pixels; the resampler is spent.
  std::vector<std::uint8_t> finish();

private:
  template <int Channels>
  void copyRow(int y, const std::uint8_t* pixels, int x0, int begin, int end, int step);
  // The range [begin, end) of pixels i whose column x0 + step * i is inside
  // the image; false when there are none or the row is outside.
  bool clip(int y, int x0, int count, int step, int& begin, int& end) const;
  std::uint64_t* sumsOfRow(int ty);
  void emitRow(int ty, const std::uint64_t* sums);
  template <int Channels>
  void sumRow(int y, const std::uint8_t* pixels, int x0, int begin, int end, int step);

  PixelSize source_;
  PixelSize target_;
  bool same_;
  RowOrder order_;
  int summedRow_ = -1;  // TopToBottom: the target row in sums_
  std::vector<int> column_;       // target column of each source column
  std::vector<int> columnStart_;  // first source column of each target column, and the width
  std::vector<std::uint32_t> rowCount_;
  std::vector<std::uint64_t> sums_;  // per target pixel: r*a, g*a, b*a, a
  std::vector<std::uint8_t> pixels_;  // the result
  std::vector<std::uint8_t> palette_;          // 256 RGBA entries
  // Per entry r | g << 16 | b << 32 | 1 << 48 when opaque, else 0: up to
  // 257 of them sum without carrying across the four lanes.
  std::vector<std::uint64_t> paletteLanes_;
  // Lanes summed per source column over up to 257 source rows of one
  // target row, then added to that row's sums.
  std::vector<std::uint64_t> columnLanes_;
  int widestColumn_ = 0;  // source columns of the widest target column
  int laneRowsSummed_ = 0;
  int laneTargetRow_ = -1;
  void flushLanes();
};

}  // namespace platform::image
