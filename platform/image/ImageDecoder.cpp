#include "platform/image/ImageDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>

#include "platform/foundation/FileManager.h"

namespace platform {
namespace {

bool acceptableSize(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width * height <= kMaxImagePixels;
}

std::optional<DecodedImage> decodePng(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  if (!acceptableSize(image.width, image.height)) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  DecodedImage decoded;
  decoded.format = ImageFormat::Png;
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  try {
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    return std::nullopt;
  }
  // finish_read frees the image's resources whether it succeeds or not.
  if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) return std::nullopt;
  return decoded;
}

// libjpeg reports fatal errors through error_exit, which must not return: it
// jumps back into decodeJpeg. Everything the jump may skip lives in this
// heap block, so no C++ object of decodeJpeg's frame changes after setjmp.
struct JpegJob {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
  DecodedImage decoded;
  bool inputEnded = false;   // the source ran out of bytes
  bool scanCutShort = false;  // a scan needed bits that were not there
};

[[noreturn]] void jpegFailed(j_common_ptr info) {
  auto* job = static_cast<JpegJob*>(info->client_data);
  std::longjmp(job->jump, 1);
}

// Warnings are quiet; the two that together mean a truncated file (which
// libjpeg papers over with grey rows) are noted.
void jpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* job = static_cast<JpegJob*>(info->client_data);
  if (info->err->msg_code == JWRN_JPEG_EOF) job->inputEnded = true;
  if (info->err->msg_code == JWRN_HIT_MARKER) job->scanCutShort = true;
}

// Runs the whole decode; no value on any fatal libjpeg error.
bool runJpeg(JpegJob* job, std::string_view bytes) {
  jpeg_decompress_struct* info = &job->info;
  jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
  if (!acceptableSize(info->image_width, info->image_height)) return false;
  info->out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(info);
  const std::size_t stride = static_cast<std::size_t>(info->output_width) * 4;
  job->decoded.format = ImageFormat::Jpeg;
  job->decoded.width = static_cast<int>(info->output_width);
  job->decoded.height = static_cast<int>(info->output_height);
  job->decoded.rgba.resize(stride * info->output_height);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = job->decoded.rgba.data() + stride * info->output_scanline;
    jpeg_read_scanlines(info, &row, 1);
  }
  // A file cut off inside its image data fails, as a truncated PNG does; one
  // that lacks only its end marker still decodes.
  if (job->inputEnded && job->scanCutShort) return false;
  jpeg_finish_decompress(info);
  return true;
}

std::optional<DecodedImage> decodeJpeg(std::string_view bytes) {
  std::unique_ptr<JpegJob> owner;
  try {
    owner = std::make_unique<JpegJob>();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  JpegJob* const job = owner.get();
  job->info.err = jpeg_std_error(&job->errors);
  job->errors.error_exit = jpegFailed;
  job->errors.emit_message = jpegMessage;
  job->info.client_data = job;
  // Set before creating: creation itself can fail (out of memory) through
  // error_exit. Destroying a struct that was never created is safe, as it
  // starts zeroed.
  if (setjmp(job->jump) != 0) {
    jpeg_destroy_decompress(&job->info);
    return std::nullopt;
  }
  jpeg_create_decompress(&job->info);
  bool ok = false;
  try {
    ok = runJpeg(job, bytes);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  jpeg_destroy_decompress(&job->info);
  if (!ok) return std::nullopt;
  return std::move(job->decoded);
}

}  // namespace

std::optional<ImageFormat> sniffImageFormat(std::string_view bytes) {
  static constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), bytes.begin(),
                                                [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); })) {
    return ImageFormat::Png;
  }
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8 &&
      static_cast<unsigned char>(bytes[2]) == 0xFF) {
    return ImageFormat::Jpeg;
  }
  return std::nullopt;
}

std::optional<DecodedImage> decodeImage(std::string_view bytes) {
  auto format = sniffImageFormat(bytes);
  if (!format) return std::nullopt;
  return *format == ImageFormat::Png ? decodePng(bytes) : decodeJpeg(bytes);
}

std::optional<DecodedImage> decodeImageFile(const std::filesystem::path& path) {
  auto bytes = FileManager::readFile(path);
  if (!bytes) return std::nullopt;
  return decodeImage(*bytes);
}

}  // namespace platform
