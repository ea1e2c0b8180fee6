#include "platform/image/ImageResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::image {

PixelSize fitWithin(int width, int height, int maxPixelSize) {
  if (maxPixelSize <= 0 || std::max(width, height) <= maxPixelSize) return {width, height};
  const double scale = static_cast<double>(maxPixelSize) / std::max(width, height);
  const auto side = [&](int length) {
    return std::clamp(static_cast<int>(std::lround(length * scale)), 1, maxPixelSize);
  };
  return {side(width), side(height)};
}

ImageResampler::ImageResampler(PixelSize source, PixelSize target)
    : source_(source), target_(target), same_(source.width == target.width && source.height == target.height) {
  const auto pixels = static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height);
  if (same_) {
    pixels_.assign(pixels * 4, 0);
    return;
  }
  column_.resize(static_cast<std::size_t>(source.width));
  columnCount_.assign(static_cast<std::size_t>(target.width), 0);
  for (int x = 0; x < source.width; ++x) {
    const int tx = static_cast<int>(static_cast<std::int64_t>(x) * target.width / source.width);
    column_[static_cast<std::size_t>(x)] = tx;
    ++columnCount_[static_cast<std::size_t>(tx)];
  }
  rowCount_.assign(static_cast<std::size_t>(target.height), 0);
  for (int y = 0; y < source.height; ++y) {
    ++rowCount_[static_cast<std::size_t>(static_cast<std::int64_t>(y) * target.height / source.height)];
  }
  sums_.assign(pixels * 4, 0);
}

void ImageResampler::addRow(int y, const std::uint8_t* pixels, int x0, int count, int step) {
  if (y < 0 || y >= source_.height) return;
  if (same_) {
    std::uint8_t* row = pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(target_.width) * 4;
    for (int i = 0; i < count; ++i) {
      const int x = x0 + step * i;
      if (x < 0 || x >= source_.width) continue;
      std::memcpy(row + static_cast<std::size_t>(x) * 4, pixels + static_cast<std::size_t>(4 * step * i), 4);
    }
    return;
  }
  const auto ty = static_cast<std::size_t>(static_cast<std::int64_t>(y) * target_.height / source_.height);
  std::uint64_t* row = sums_.data() + ty * static_cast<std::size_t>(target_.width) * 4;
  for (int i = 0; i < count; ++i) {
    const int x = x0 + step * i;
    if (x < 0 || x >= source_.width) continue;
    const std::uint8_t* p = pixels + static_cast<std::size_t>(4 * step * i);
    std::uint64_t* sum = row + static_cast<std::size_t>(column_[static_cast<std::size_t>(x)]) * 4;
    const std::uint64_t alpha = p[3];
    sum[0] += p[0] * alpha;
    sum[1] += p[1] * alpha;
    sum[2] += p[2] * alpha;
    sum[3] += alpha;
  }
}

std::vector<std::uint8_t> ImageResampler::finish() {
  if (same_) return std::move(pixels_);
  std::vector<std::uint8_t> out(sums_.size());
  for (int ty = 0; ty < target_.height; ++ty) {
    for (int tx = 0; tx < target_.width; ++tx) {
      const std::size_t at = (static_cast<std::size_t>(ty) * static_cast<std::size_t>(target_.width) + static_cast<std::size_t>(tx)) * 4;
      const std::uint64_t alpha = sums_[at + 3];
      const std::uint64_t count = std::uint64_t{columnCount_[static_cast<std::size_t>(tx)]} * rowCount_[static_cast<std::size_t>(ty)];
      if (alpha == 0 || count == 0) continue;
      for (int c = 0; c < 3; ++c) out[at + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((sums_[at + static_cast<std::size_t>(c)] + alpha / 2) / alpha);
      out[at + 3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
    }
  }
  sums_.clear();
  sums_.shrink_to_fit();
  return out;
}

}  // namespace platform::image
