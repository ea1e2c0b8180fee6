#pragma once
// The platform's one image loader, for files that anyone may have put where
// they are read (covers in the app-group container, downloaded files).
//
// Formats, recognised by their signature (never by the file name): PNG
// (libpng), JPEG (libjpeg-turbo; grey, YCbCr, RGB, CMYK and YCCK, Adobe's
// inverted CMYK included), WebP (libwebp, still images) and GIF (giflib, the
// first frame on its logical screen). The result is 8-bit RGBA, not
// premultiplied, top row first.
//
// Files: only a regular file is read. The last path component is opened
// without following a symbolic link and without blocking (a FIFO or a device
// is refused, never waited on), the open descriptor is checked with fstat,
// and at most kMaxImageFileBytes are read from that descriptor, as the
// decoder asks for them (WebP is read whole). The folders above the file are
// the caller's to trust; a hard link is a regular file like any other.
//
// Size: the decode is no larger than it is drawn. An ImageTarget asks for
// the image scaled down, its aspect ratio kept (within a pixel), so that it
// fits within a box (the longer side reaches the box's) or fills it (the
// shorter side reaches the box's, as a picture drawn to fill a frame and
// clipped needs); small images are never enlarged. JPEG scales inside its
// decoder to the smallest of its n/8 steps that is not smaller, WebP inside
// its decoder to the size itself; then, and for PNG and GIF, rows are
// reduced as they arrive (box filter), so memory follows the target and not
// the image. kFullSize asks for every pixel.
//
// Limits, each making the image undecodable rather than slow or huge. From
// the header, before any pixel is decoded: either side above
// kMaxImageDimension; more than kMaxImagePixels in the image (a GIF's screen
// and its frame each), whatever size is asked for, as every pixel of the file
// is decoded; more than kMaxDecodedPixels in the result.
// Memory, as it is allocated: a decode holds at most kMaxDecoderMemory at
// once, counting what it really allocates, its libraries' memory included
// (what a file makes them build from what it declares: libwebp's Huffman
// tables for every group, its colour cache, transforms, pixels and an alpha
// plane's; libjpeg's coefficients, rows and tables; libpng's rows and zlib's
// state; giflib's tables), and the reader's buffer, the file's bytes where
// they are held (WebP), rows, the reduction and the result. An allocation
// that would pass it is refused and the decode fails; the libraries ask for
// their large blocks before they decode the pixels, so such a file fails
// early. libjpeg's requests are counted as its memory manager takes them
// (with a fixed 48 KB for its pools' spare room); the others' at malloc.
// Per format, as the file is read: PNG keeps no ancillary chunk but tRNS
// (text, profiles and the rest are skipped without being kept or inflated),
// a chunk above kMaxPngChunkBytes fails (a bound on every allocation libpng
// makes), and compressed data after the last row is never inflated; a JPEG
// with more than kMaxJpegScans scans fails; an animated WebP fails.
//
// The largest that decode filling a 153 x 243 cover (a 51 x 81 point frame
// at three pixels a point; made like photographs): a progressive JPEG at
// 4:2:0 of about 4 million pixels (2496 x 1600 shows, 2504 x 1600 does
// not), at 4:4:4 about 2 million (1016 x 2000 shows, 1024 x 2000 does not),
// grey about 6 million (2536 x 2400, not 2544 x 2400); a lossless WebP of
// about 2.6 million pixels, less its file and tables (1656 x 1600 shows,
// 1664 x 1600 does not). Baseline JPEG, lossy WebP, PNG and GIF are held by
// the pixel limits, and by the memory only where filling makes a long strip
// large (16384 x 188 grey shows whole, 16384 x 189 does not) or where a file
// declares large structures (a lossy WebP's lossless alpha plane, which
// libwebp keeps at 5 bytes a pixel; a WebP's Huffman groups, 12 to 20 KB
// each).
//
// Cost, with these limits: a decode adds at most kMaxDecoderMemory and a
// little (heap rounding) to its process (the extension, about 5 MB without a
// cover, stays within 20 MB), and no file costs more than 0.8 s of processor
// time (a 16-bit PNG at the pixel limit).
//
// Any failure (missing, not a regular file, too large, damaged, truncated,
// unknown format, over a limit) gives no value. Never throws, writes no log,
// keeps no state: safe on any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::uint64_t kMaxImageFileBytes = 64u * 1024u * 1024u;
inline constexpr int kMaxImageDimension = 16384;
// Far above a real cover: a 24-megapixel camera's 6000 x 4000.
inline constexpr std::uint64_t kMaxImagePixels = 24'000'000;
inline constexpr std::uint64_t kMaxDecodedPixels = 16u * 1024u * 1024u;
// What a decode may hold at once, counted as it is allocated: the
// extension, about 5 MB before it reads a cover, stays within 20 MB with
// this and a margin for heap rounding and stacks.
inline constexpr std::uint64_t kMaxDecoderMemory = 12u * 1024u * 1024u;
inline constexpr std::uint32_t kMaxPngChunkBytes = 4u * 1024u * 1024u;
inline constexpr std::uint32_t kMaxPngCachedChunks = 128;
inline constexpr int kMaxJpegScans = 32;

// maxPixelSize for every pixel of the image.
inline constexpr int kFullSize = 0;

// The size a decode is for (see Size above). A side of zero or less asks for
// every pixel.
struct ImageTarget {
  enum class Scaling { Fit, Fill };
  int width = kFullSize;
  int height = kFullSize;
  Scaling scaling = Scaling::Fit;

  // The longer side at most maxPixelSize.
  static constexpr ImageTarget fitting(int maxPixelSize) { return {maxPixelSize, maxPixelSize, Scaling::Fit}; }
  // Both sides at least these, unless the image is smaller.
  static constexpr ImageTarget filling(int width, int height) { return {width, height, Scaling::Fill}; }

  friend bool operator==(const ImageTarget&, const ImageTarget&) = default;
};

enum class ImageFormat { Png, Jpeg, Webp, Gif };

struct DecodedImage {
  ImageFormat format = ImageFormat::Png;
  int width = 0;  // of the pixels below
  int height = 0;
  int sourceWidth = 0;  // of the image in the file
  int sourceHeight = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

std::optional<ImageFormat> sniffImageFormat(std::string_view bytes);

std::optional<DecodedImage> loadImageFile(const std::filesystem::path& path, ImageTarget target);
std::optional<DecodedImage> loadImage(std::string_view bytes, ImageTarget target);
// maxPixelSize: the longest side wanted, or kFullSize (so is a negative size).
std::optional<DecodedImage> loadImageFile(const std::filesystem::path& path, int maxPixelSize);
std::optional<DecodedImage> loadImage(std::string_view bytes, int maxPixelSize);

// Whether loadImageFile(path, target) gives an image: that same decode, at
// `target`, within the same memory counted the same way, its result
// dropped.
bool imageFileDecodes(const std::filesystem::path& path, ImageTarget target);

}  // namespace platform
