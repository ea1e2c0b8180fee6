/*
 * Turns source rows of 1 to 4 channels, or of palette indices, into an RGBA image of the same or a
 * smaller size. The constructor maps each source column and row to a target column and row by
 * floor division. When the sizes match, addRow and addIndexedRow copy pixels straight into the
 * result; otherwise they add alpha-weighted sums per target pixel, which emitRow divides out. With
 * TopToBottom only one target row of sums is held, and it is emitted as soon as a later target row
 * is asked for; with Any, sums for the whole target are kept until finish. Palette rows first
 * gather in packed per-column lanes that flushLanes adds to the sums, so setPalette must come
 * before them.
 */
#include "platform/image/ImageResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace platform::image {

// Fill takes the larger ratio and Fit the smaller. For example, 4000 x 3000 with fitting(1000)
// gives 0.25 and 1000 x 750, while filling(153, 243) gives 0.081 and 324 x 243.
PixelSize targetSize(int width, int height, ImageTarget target) {
  if (target.width <= 0 || target.height <= 0) return {width, height};
  const double across = static_cast<double>(target.width) / width;
  const double down = static_cast<double>(target.height) / height;
  const double scale = target.scaling == ImageTarget::Scaling::Fill ? std::max(across, down) : std::min(across, down);
  // Images that are already small enough are never enlarged.
  if (scale >= 1) return {width, height};
  // Rounding may give 0 or, rarely, more than the side, so the result is kept within 1 and the
  // side.
  const auto side = [&](int length) { return std::clamp(static_cast<int>(std::lround(length * scale)), 1, length); };
  return {side(width), side(height)};
}

// Mirrors what the constructor allocates: 4 bytes per target pixel for the result, 32 (four
// uint64_t) per summed pixel, 4 per source column for column_, and 4 per entry of columnStart_ and
// rowCount_.
std::uint64_t resamplingBytes(PixelSize source, PixelSize target, RowOrder order) {
  const auto width = static_cast<std::uint64_t>(target.width);
  const auto pixels = width * static_cast<std::uint64_t>(target.height);
  if (source.width == target.width && source.height == target.height) return pixels * 4;
  const std::uint64_t summed = order == RowOrder::TopToBottom ? width : pixels;
  return pixels * 4 + summed * 32 + static_cast<std::uint64_t>(source.width) * 4 +
         (width + static_cast<std::uint64_t>(target.height)) * 4;
}

ImageResampler::ImageResampler(PixelSize source, PixelSize target, RowOrder order)
    : source_(source), target_(target), same_(source.width == target.width && source.height == target.height),
      order_(order) {
  const auto pixels = static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height);
  // With Any the result is allocated only in finish, once every row has been summed.
  if (same_ || order == RowOrder::TopToBottom) pixels_.assign(pixels * 4, 0);
  if (same_) return;
  column_.resize(static_cast<std::size_t>(source.width));
  columnStart_.assign(static_cast<std::size_t>(target.width) + 1, source.width);
  // Running right to left leaves columnStart_[tx] at the smallest source column that maps to tx,
  // and the extra last entry keeps source.width as the end. For a source width of 5 and a target
  // width of 2, the columns map to 0,0,0,1,1 and columnStart_ becomes {0,3,5}.
  for (int x = source.width - 1; x >= 0; --x) {
    const int tx = static_cast<int>(static_cast<std::int64_t>(x) * target.width / source.width);
    column_[static_cast<std::size_t>(x)] = tx;
    columnStart_[static_cast<std::size_t>(tx)] = x;
  }
  rowCount_.assign(static_cast<std::size_t>(target.height), 0);
  // Counts the source rows that fall into each target row, using the same floor mapping; emitRow
  // needs these counts for the box size.
  for (int y = 0; y < source.height; ++y) {
    ++rowCount_[static_cast<std::size_t>(static_cast<std::int64_t>(y) * target.height / source.height)];
  }
  sums_.assign((order == RowOrder::TopToBottom ? static_cast<std::size_t>(target.width) : pixels) * 4, 0);
}

// In TopToBottom mode, moving to another target row emits the held row and zeroes the buffer. A
// row that went back would be summed again from zero and overwrite what was emitted.
std::uint64_t* ImageResampler::sumsOfRow(int ty) {
  if (order_ == RowOrder::Any) return sums_.data() + static_cast<std::size_t>(ty) * static_cast<std::size_t>(target_.width) * 4;
  if (ty != summedRow_) {
    if (summedRow_ >= 0) emitRow(summedRow_, sums_.data());
    std::fill(sums_.begin(), sums_.end(), 0);
    summedRow_ = ty;
  }
  return sums_.data();
}

// Target row ty from its sums, into pixels_.
void ImageResampler::emitRow(int ty, const std::uint64_t* sums) {
  // The result starts zeroed, so a box with no alpha stays transparent black.
  std::uint8_t* out = pixels_.data() + static_cast<std::size_t>(ty) * static_cast<std::size_t>(target_.width) * 4;
  const std::uint64_t rows = rowCount_[static_cast<std::size_t>(ty)];
  for (int tx = 0; tx < target_.width; ++tx, sums += 4, out += 4) {
    const std::uint64_t alpha = sums[3];
    const auto columns = static_cast<std::uint64_t>(columnStart_[static_cast<std::size_t>(tx) + 1] -
                                                    columnStart_[static_cast<std::size_t>(tx)]);
    // The box counts every source pixel in it, including any never given, so missing pixels lower
    // alpha. Two opaque red pixels in a 2 x 2 box give r = (130050 + 255) / 510 = 255 and alpha =
    // (510 + 2) / 4 = 128.
    const std::uint64_t count = columns * rows;
    if (alpha == 0 || count == 0) continue;
    // Colour sums carry an alpha weight, so they are divided by the alpha sum, rounded to nearest.
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((sums[c] + alpha / 2) / alpha);
    out[3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
  }
}

namespace {

// One pixel of any layout as r, g, b, a.
template <int Channels>
inline void unpack(const std::uint8_t* p, unsigned& r, unsigned& g, unsigned& b, unsigned& a) {
  if constexpr (Channels <= 2) {
    r = g = b = p[0];
  } else {
    r = p[0];
    g = p[1];
    b = p[2];
  }
  if constexpr (Channels == 2) a = p[1];
  if constexpr (Channels == 4) a = p[3];
  if constexpr (Channels == 1 || Channels == 3) a = 255;
}

}  // namespace

template <int Channels>
void ImageResampler::copyRow(int y, const std::uint8_t* pixels, int x0, int begin, int end, int step) {
  // Same-size path: each pixel is written at its own column, with no sums.
  std::uint8_t* row = pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(target_.width) * 4;
  if constexpr (Channels == 4) {
    if (step == 1) {
      std::memcpy(row + static_cast<std::size_t>(x0 + begin) * 4, pixels + static_cast<std::size_t>(begin) * 4,
                  static_cast<std::size_t>(end - begin) * 4);
      return;
    }
  }
  for (int i = begin; i < end; ++i) {
    unsigned r, g, b, a;
    unpack<Channels>(pixels + static_cast<std::size_t>(Channels * step * i), r, g, b, a);
    std::uint8_t* out = row + static_cast<std::size_t>(x0 + step * i) * 4;
    out[0] = static_cast<std::uint8_t>(r);
    out[1] = static_cast<std::uint8_t>(g);
    out[2] = static_cast<std::uint8_t>(b);
    out[3] = static_cast<std::uint8_t>(a);
  }
}

template <int Channels>
void ImageResampler::sumRow(int y, const std::uint8_t* pixels, int x0, int begin, int end, int step) {
  // Source row y goes into target row y * target height / source height.
  std::uint64_t* row = sumsOfRow(static_cast<int>(static_cast<std::int64_t>(y) * target_.height / source_.height));
  // With a stride, neighbouring pixels are not in neighbouring columns, so each pixel is added on
  // its own.
  if (step != 1) {
    for (int i = begin; i < end; ++i) {
      unsigned r, g, b, a;
      unpack<Channels>(pixels + static_cast<std::size_t>(Channels * step * i), r, g, b, a);
      std::uint64_t* sum = row + static_cast<std::size_t>(column_[static_cast<std::size_t>(x0 + step * i)]) * 4;
      sum[0] += r * a;
      sum[1] += g * a;
      sum[2] += b * a;
      sum[3] += a;
    }
    return;
  }
  // Contiguous source columns: each target column's run is summed in
  // registers and added once (most of a large decode's pixels pass here).
  int x = x0 + begin;
  const int xEnd = x0 + end;
  const std::uint8_t* p = pixels + static_cast<std::size_t>(begin) * Channels;
  while (x < xEnd) {
    const int tx = column_[static_cast<std::size_t>(x)];
    // A run stops at the next target column's first source column or at the end of the given
    // pixels.
    const int runEnd = std::min(xEnd, columnStart_[static_cast<std::size_t>(tx) + 1]);
    std::uint64_t sr = 0, sg = 0, sb = 0, sa = 0;
    for (; x < runEnd; ++x, p += Channels) {
      unsigned r, g, b, a;
      unpack<Channels>(p, r, g, b, a);
      // Pixels without alpha all weigh 255, so plain sums multiplied by 255 once give the same
      // totals as r * a.
      if constexpr (Channels == 1 || Channels == 3) {
        sr += r;
        sg += g;
        sb += b;
        sa += 255;
      } else {
        sr += r * a;
        sg += g * a;
        sb += b * a;
        sa += a;
      }
    }
    if constexpr (Channels == 1 || Channels == 3) {
      sr *= 255;
      sg *= 255;
      sb *= 255;
    }
    std::uint64_t* sum = row + static_cast<std::size_t>(tx) * 4;
    sum[0] += sr;
    sum[1] += sg;
    sum[2] += sb;
    sum[3] += sa;
  }
}

bool ImageResampler::clip(int y, int x0, int count, int step, int& begin, int& end) const {
  if (y < 0 || y >= source_.height || count <= 0 || step <= 0) return false;
  begin = 0;
  // The first i whose column x0 + step * i is not negative. For x0 = -3, step 2, count 5 and a
  // width of 4, begin is 2 and end is 4 (columns 1 and 3).
  if (x0 < 0) begin = (-x0 + step - 1) / step;
  end = count;
  // The last column is worked out in 64 bits, so step * (count - 1) cannot overflow.
  if (x0 + static_cast<std::int64_t>(step) * (count - 1) >= source_.width) {
    if (x0 >= source_.width) return false;
    end = (source_.width - 1 - x0) / step + 1;
  }
  return begin < end;
}

void ImageResampler::setPalette(const std::uint8_t* palette) {
  palette_.assign(palette, palette + 256 * 4);
  paletteLanes_.assign(256, 0);
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint8_t* p = palette + 4 * i;
    if (p[3] == 0) continue;
    // Each 16-bit lane holds 257 values of 255 at most (65535), and the top lane counts opaque
    // pixels. Transparent entries add nothing at all.
    paletteLanes_[i] = std::uint64_t{p[0]} | std::uint64_t{p[1]} << 16 | std::uint64_t{p[2]} << 32 | std::uint64_t{1} << 48;
  }
  // widestColumn_ lets flushLanes tell whether a whole box can be summed in the lanes.
  if (same_) return;
  columnLanes_.assign(static_cast<std::size_t>(source_.width), 0);
  for (int tx = 0; tx < target_.width; ++tx) {
    widestColumn_ = std::max(widestColumn_, columnStart_[static_cast<std::size_t>(tx) + 1] - columnStart_[static_cast<std::size_t>(tx)]);
  }
}

// Opaque pixels weigh 255, transparent ones nothing.
void ImageResampler::flushLanes() {
  if (laneTargetRow_ < 0 || laneRowsSummed_ == 0) return;
  std::uint64_t* sum = sumsOfRow(laneTargetRow_);
  for (int tx = 0; tx < target_.width; ++tx, sum += 4) {
    std::uint64_t r = 0, g = 0, b = 0, opaque = 0;
    const int from = columnStart_[static_cast<std::size_t>(tx)], to = columnStart_[static_cast<std::size_t>(tx) + 1];
    // When rows times the widest column is 257 or less, no lane of a box's sum can pass 65535, so
    // the lanes are added first and split once. Otherwise each column is split on its own.
    if (static_cast<std::int64_t>(laneRowsSummed_) * widestColumn_ <= 257) {
      // The whole box fits the lanes: sum them as they are.
      std::uint64_t lanes = 0;
      for (int x = from; x < to; ++x) {
        lanes += columnLanes_[static_cast<std::size_t>(x)];
        columnLanes_[static_cast<std::size_t>(x)] = 0;
      }
      r = lanes & 0xFFFF;
      g = lanes >> 16 & 0xFFFF;
      b = lanes >> 32 & 0xFFFF;
      opaque = lanes >> 48;
    } else {
      for (int x = from; x < to; ++x) {
        std::uint64_t& lanes = columnLanes_[static_cast<std::size_t>(x)];
        r += lanes & 0xFFFF;
        g += lanes >> 16 & 0xFFFF;
        b += lanes >> 32 & 0xFFFF;
        opaque += lanes >> 48;
        lanes = 0;
      }
    }
    // Multiplying by 255 matches sumRow's weighting of opaque pixels (colour times 255, alpha
    // 255).
    sum[0] += r * 255;
    sum[1] += g * 255;
    sum[2] += b * 255;
    sum[3] += opaque * 255;
  }
  laneRowsSummed_ = 0;
}

void ImageResampler::addIndexedRow(int y, const std::uint8_t* indices, int x0, int count) {
  int begin = 0, end = 0;
  // Rows given before setPalette are dropped.
  if (palette_.empty() || !clip(y, x0, count, 1, begin, end)) return;
  if (same_) {
    std::uint8_t* out = pixels_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(target_.width) +
                                          static_cast<std::size_t>(x0 + begin)) * 4;
    for (int i = begin; i < end; ++i, out += 4) std::memcpy(out, &palette_[std::size_t{indices[i]} * 4], 4);
    return;
  }
  // Each column's lanes take one pixel a row: 257 rows fill them.
  const int ty = static_cast<int>(static_cast<std::int64_t>(y) * target_.height / source_.height);
  // Flushing whenever the target row changes, or after 257 rows, keeps every column's lanes from
  // carrying into the next lane.
  if (ty != laneTargetRow_ || laneRowsSummed_ == 257) flushLanes();
  laneTargetRow_ = ty;
  ++laneRowsSummed_;
  const std::uint64_t* lanes = paletteLanes_.data();
  std::uint64_t* column = columnLanes_.data() + x0 + begin;
  const std::uint8_t* index = indices + begin;
  const std::uint8_t* const stop = indices + end;
  // The indices are read before the stores, which the compiler must
  // otherwise assume change them (bytes alias everything).
  for (; stop - index >= 4; index += 4, column += 4) {
    const std::uint64_t a = lanes[index[0]], b = lanes[index[1]], c = lanes[index[2]], d = lanes[index[3]];
    column[0] += a;
    column[1] += b;
    column[2] += c;
    column[3] += d;
  }
  for (; index < stop; ++index, ++column) *column += lanes[*index];
}

void ImageResampler::addRow(int y, const std::uint8_t* pixels, int channels, int x0, int count, int step) {
  int begin = 0, end = 0;
  if (!clip(y, x0, count, step, begin, end)) return;
  // Picks the channel count at compile time, so each layout gets its own unrolled loops.
  const auto run = [&](auto channelCount) {
    constexpr int kChannels = decltype(channelCount)::value;
    if (same_) {
      copyRow<kChannels>(y, pixels, x0, begin, end, step);
    } else {
      sumRow<kChannels>(y, pixels, x0, begin, end, step);
    }
  };
  switch (channels) {
    case 1: run(std::integral_constant<int, 1>{}); break;
    case 2: run(std::integral_constant<int, 2>{}); break;
    case 3: run(std::integral_constant<int, 3>{}); break;
    case 4: run(std::integral_constant<int, 4>{}); break;
    // Channel counts outside 1 to 4 are ignored, and the row is dropped.
    default: break;
  }
}

std::vector<std::uint8_t> ImageResampler::finish() {
  if (!same_) {
    // Adds any palette rows still held in the lanes.
    flushLanes();
    if (order_ == RowOrder::Any) {
      pixels_.assign(sums_.size(), 0);
      for (int ty = 0; ty < target_.height; ++ty) {
        emitRow(ty, sums_.data() + static_cast<std::size_t>(ty) * static_cast<std::size_t>(target_.width) * 4);
      }
    } else if (summedRow_ >= 0) {
      // TopToBottom still holds its last target row, which no later row has pushed out.
      emitRow(summedRow_, sums_.data());
    }
    // The sums are freed before the result is returned. With Any they are held together with the
    // result only while it is emitted.
    sums_.clear();
    sums_.shrink_to_fit();
  }
  return std::move(pixels_);
}

}  // namespace platform::image
