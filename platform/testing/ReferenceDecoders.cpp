/*
 * Decodes an in-memory file with libjpeg, libpng, libwebp or giflib and feeds rows, or the whole
 * buffer, to checksum(). libjpeg and libpng report errors by longjmp, so each gets a setjmp point
 * that destroys its state and throws std::runtime_error; libwebp and giflib are checked by return
 * code. The PNG and GIF readers consume a std::string_view from the front.
 */
#include "platform/testing/ReferenceDecoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

namespace platform::testing {
namespace {

std::uint64_t checksum(const std::uint8_t* row, std::size_t size) {
  std::uint64_t sum = 0;
  // Samples every 61st byte from index 0: a 150-byte row adds bytes 0, 61 and 122. Each call
  // restarts at 0, so the sum depends on how the pixels are split into rows.
  for (std::size_t i = 0; i < size; i += 61) sum += row[i];
  return sum;
}

struct JpegErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf jump{};
};

// The cast works because manager is the first member of JpegErrors and info->err points at it; the
// jump replaces libjpeg's default of exiting the process.
[[noreturn]] void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

}  // namespace

std::uint64_t libjpegDecode(std::string_view bytes, int scaleNumerator) {
  jpeg_decompress_struct info{};
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegFailed;
  std::vector<JSAMPLE> row;
  std::uint64_t sum = 0;
  // Nonzero only when jpegFailed jumps back; the decompressor is destroyed before the throw.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error("libjpeg refused the file");
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Set after the header and before jpeg_start_decompress, as libjpeg requires; RGB output makes
  // each row output_width * 3 bytes.
  info.out_color_space = JCS_RGB;
  info.scale_num = static_cast<unsigned>(scaleNumerator);
  info.scale_denom = 8;
  jpeg_start_decompress(&info);
  row.resize(static_cast<std::size_t>(info.output_width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    sum += checksum(row.data(), row.size());
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return sum;
}

int libjpegScaleFor(int imageWidth, int imageHeight, int width, int height) {
  for (int n = 1; n < 8; ++n) {
    // (x * n + 7) / 8 is x * n / 8 rounded up. For a 4000 x 3000 image and a 1000 x 750 target, n
    // = 1 gives 500 x 375 and n = 2 gives 1000 x 750, so 2 is returned; 8 means full size.
    if ((imageWidth * n + 7) / 8 >= width && (imageHeight * n + 7) / 8 >= height) return n;
  }
  return 8;
}

namespace {

struct PngInput {
  std::string_view bytes;
};

void pngRead(png_structp png, png_bytep out, png_size_t size) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  // png_error jumps to the setjmp in libpngDecode, so a short file becomes the thrown
  // runtime_error.
  if (in->bytes.size() < size) png_error(png, "truncated");
  std::memcpy(out, in->bytes.data(), size);
  in->bytes.remove_prefix(size);
}

}  // namespace

std::uint64_t libpngDecode(std::string_view bytes) {
  PngInput input{bytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row;
  std::uint64_t sum = 0;
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("libpng refused the file");
  }
  png_set_read_fn(png, &input, pngRead);
  png_read_info(png, info);
  // Palettes become RGB, gray below 8 bits becomes 8 bits and tRNS becomes alpha; the next call
  // then scales 16-bit channels to 8.
  png_set_expand(png);
  png_set_scale_16(png);
  // Gives 7 for an Adam7 file and 1 otherwise. Every pass reads all rows, so an interlaced file
  // adds seven rows per y and its checksum differs from the plain file's.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  const png_uint_32 height = png_get_image_height(png, info);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, row.data(), nullptr);
      sum += checksum(row.data(), row.size());
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return sum;
}

std::uint64_t libwebpDecode(std::string_view bytes, int width, int height) {
  WebPDecoderConfig config;
  WebPInitDecoderConfig(&config);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK) throw std::runtime_error("libwebp refused the file");
  // Scaling is asked for only when both sizes are positive and differ from the file's; 0 keeps the
  // stored size.
  if (width > 0 && height > 0 && (width != config.input.width || height != config.input.height)) {
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  }
  config.output.colorspace = MODE_RGBA;
  if (WebPDecode(data, bytes.size(), &config) != VP8_STATUS_OK) throw std::runtime_error("libwebp refused the file");
  // The whole RGBA buffer is summed as one run, so the stride carries across rows, unlike the
  // row-wise decoders.
  const std::uint64_t sum = checksum(config.output.u.RGBA.rgba, config.output.u.RGBA.size);
  WebPFreeDecBuffer(&config.output);
  return sum;
}

namespace {

int gifRead(GifFileType* gif, GifByteType* out, int size) {
  auto* in = static_cast<std::string_view*>(gif->UserData);
  // Copies what is left when fewer than size bytes remain, so the count returned may be short.
  const auto n = std::min(in->size(), static_cast<std::size_t>(size));
  std::memcpy(out, in->data(), n);
  in->remove_prefix(n);
  return static_cast<int>(n);
}

}  // namespace

std::uint64_t giflibDecode(std::string_view bytes) {
  int error = 0;
  // bytes is this function's own view, and gifRead consumes it as giflib reads.
  GifFileType* gif = DGifOpen(&bytes, gifRead, &error);
  if (gif == nullptr) throw std::runtime_error("giflib refused the file");
  std::uint64_t sum = 0;
  bool ok = false;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) break;
      // An extension's sub-blocks are read until giflib gives a null block.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) break;
      }
      continue;
    }
    // Any other record, such as the trailer before any image, leaves ok false and leads to the
    // throw below.
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR) break;
    std::vector<GifPixelType> line(static_cast<std::size_t>(gif->Image.Width));
    ok = true;
    for (int y = 0; y < gif->Image.Height && ok; ++y) {
      ok = DGifGetLine(gif, line.data(), gif->Image.Width) == GIF_OK;
      sum += checksum(line.data(), line.size());
    }
    // Only the first frame is read.
    break;
  }
  DGifCloseFile(gif, &error);
  if (!ok) throw std::runtime_error("giflib refused the file");
  return sum;
}

}  // namespace platform::testing
