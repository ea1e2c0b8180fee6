#include "platform/image/ImageLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/SandboxFileAccess.h"
#include "platform/image/ImageDecoders.h"
#include "platform/image/ImageResampler.h"

namespace platform {
namespace image {

bool withinImageLimits(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageDimension && height <= kMaxImageDimension &&
         width * height <= kMaxImagePixels;
}

bool admitted(std::uint64_t width, std::uint64_t height, ImageTarget target) {
  if (!withinImageLimits(width, height)) return false;
  const PixelSize out = targetSize(static_cast<int>(width), static_cast<int>(height), target);
  return static_cast<std::uint64_t>(out.width) * static_cast<std::uint64_t>(out.height) <= kMaxDecodedPixels;
}

}  // namespace image

namespace {

// The reader's buffer, already made, is the decode's first charge.
std::optional<DecodedImage> decodeWithin(image::ImageByteReader& in, ImageTarget target, image::DecoderMemory& memory) {
  if (!memory.charge(in.bufferBytes())) return std::nullopt;
  const auto format = sniffImageFormat(in.peek(16));
  if (!format) return std::nullopt;
  switch (*format) {
    case ImageFormat::Png: return image::decodePng(in, target, memory);
    case ImageFormat::Jpeg: return image::decodeJpeg(in, target, memory);
    case ImageFormat::Webp: return image::decodeWebp(in, target, memory);
    case ImageFormat::Gif: return image::decodeGif(in, target, memory);
  }
  return std::nullopt;
}

// A library that met a refused allocation may still have given something
// (a partial image): the decode fails all the same.
std::optional<DecodedImage> decode(image::ImageByteReader& in, ImageTarget target) {
  image::DecoderMemory memory(kMaxDecoderMemory);
  auto decoded = decodeWithin(in, target, memory);
  if (memory.exhausted()) return std::nullopt;
  return decoded;
}

ImageTarget fitting(int maxPixelSize) { return ImageTarget::fitting(maxPixelSize < 0 ? kFullSize : maxPixelSize); }

// Closes on every path out of loadImageFile.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<ImageFormat> sniffImageFormat(std::string_view bytes) {
  if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return ImageFormat::Png;
  if (bytes.substr(0, 3) == "\xFF\xD8\xFF") return ImageFormat::Jpeg;
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return ImageFormat::Webp;
  if (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a") return ImageFormat::Gif;
  return std::nullopt;
}

std::optional<DecodedImage> loadImage(std::string_view bytes, ImageTarget target) {
  auto in = image::ImageByteReader::fromMemory(bytes);
  return decode(in, target);
}

std::optional<DecodedImage> loadImage(std::string_view bytes, int maxPixelSize) {
  return loadImage(bytes, fitting(maxPixelSize));
}

namespace {

std::optional<DecodedImage> decodeFile(const std::filesystem::path& path, ImageTarget target) {
  // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a
  // writer; fstat then refuses it. A link at any component beneath the
  // sandbox root (at the last one elsewhere) fails with ELOOP.
  const Descriptor file{platform::SandboxFileAccess::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      static_cast<std::uint64_t>(info.st_size) > kMaxImageFileBytes) {
    return std::nullopt;
  }
  auto in = image::ImageByteReader::fromDescriptor(file.fd, kMaxImageFileBytes);
  auto decoded = decode(in, target);
  if (in.failed()) return std::nullopt;
  return decoded;
}

}  // namespace

std::optional<DecodedImage> loadImageFile(const std::filesystem::path& path, ImageTarget target) {
  return decodeFile(path, target);
}

std::optional<DecodedImage> loadImageFile(const std::filesystem::path& path, int maxPixelSize) {
  return loadImageFile(path, fitting(maxPixelSize));
}

bool imageFileDecodes(const std::filesystem::path& path, ImageTarget target) {
  return decodeFile(path, target).has_value();
}

}  // namespace platform
