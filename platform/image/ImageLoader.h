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
// Size: the decode is no larger than it is drawn. With a maxPixelSize, the
// longer side of the result is at most that many pixels, the aspect ratio
// kept (within a pixel) and small images never enlarged: JPEG and WebP scale
// inside their decoders, PNG and GIF are reduced row by row (box filter), so
// memory follows the requested size and not the image's. kFullSize asks for
// every pixel, up to kMaxDecodedPixels.
//
// Limits, each making the image undecodable rather than slow or huge. From
// the header, before any pixel is decoded: either side above
// kMaxImageDimension; more than kMaxImagePixels in the image (a GIF's screen
// and its frame each), whatever size is asked for, as every pixel of the file
// is decoded; a decoder that needs more than kMaxDecoderMemory.
// Per format, as the file is read: PNG keeps no ancillary chunk but tRNS
// (text, profiles and the rest are skipped without being kept or inflated),
// a chunk above kMaxPngChunkBytes fails (a bound on every allocation libpng
// makes), and compressed data after the last row is never inflated; a JPEG
// with more than kMaxJpegScans scans fails, and libjpeg's memory, a
// progressive image's coefficients included, is held to kMaxDecoderMemory; a
// WebP is read whole,
// so its file, its decoded pixels when lossless (4 bytes each) and its alpha
// plane (1 byte a pixel) together stay within kMaxDecoderMemory; an animated
// WebP fails.
//
// The largest progressive JPEG that decodes (its coefficients take 2 bytes a
// pixel in each component, luma at full resolution): about 3.4 million
// pixels at 4:2:0 (a 2280 x 1500 colour photograph shows, 2320 x 1500 does
// not), 5 million grey (2200 x 2200 shows), 1.7 million at 4:4:4. A
// lossless WebP: at most 2.6 million pixels, less its file.
//
// Cost, with these limits, for a cover drawn at 243 pixels: the extension's
// whole process stays at about 16 MB or less, and no file costs it more
// than 0.8 s of processor time (a 16-bit PNG at the pixel limit).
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
// What the extension can spend on a decoder and still stay under 20 MB.
inline constexpr std::uint64_t kMaxDecoderMemory = 10u * 1024u * 1024u;
inline constexpr std::uint32_t kMaxPngChunkBytes = 4u * 1024u * 1024u;
inline constexpr std::uint32_t kMaxPngCachedChunks = 128;
inline constexpr int kMaxJpegScans = 32;

// maxPixelSize for every pixel of the image.
inline constexpr int kFullSize = 0;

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

// maxPixelSize: the longest side wanted, or kFullSize. A negative size is
// taken as kFullSize. Whether a file decodes at all is
// loadImageFile(path, 32).has_value(): every byte of the image is decoded,
// into a thumbnail of at most 32 pixels.
std::optional<DecodedImage> loadImageFile(const std::filesystem::path& path, int maxPixelSize);
std::optional<DecodedImage> loadImage(std::string_view bytes, int maxPixelSize);

}  // namespace platform
