#pragma once
// Images decoded by real decoders: PNG through libpng, JPEG through
// libjpeg-turbo, recognised by their signature (not by the file name).
// Decoding gives 8-bit RGBA pixels, row by row, top row first. Anything else
// (another format, a damaged or truncated file, an image larger than
// kMaxImagePixels) gives no value; decoding never throws and writes no log.
// Pure functions, safe on any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// Larger images are refused before their pixels are allocated.
inline constexpr std::uint64_t kMaxImagePixels = 16u * 1024u * 1024u;

enum class ImageFormat { Png, Jpeg };

struct DecodedImage {
  ImageFormat format = ImageFormat::Png;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

std::optional<ImageFormat> sniffImageFormat(std::string_view bytes);
std::optional<DecodedImage> decodeImage(std::string_view bytes);
std::optional<DecodedImage> decodeImageFile(const std::filesystem::path& path);

}  // namespace platform
