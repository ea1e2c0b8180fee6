/*
 * Encodes a TestPicture (a size plus a function that fills one RGBA row) as PNG, JPEG, WebP or GIF
 * bytes in a std::string, using libpng, libjpeg, libwebp and giflib. Each writer asks for rows as
 * it needs them and repacks them into the format's layout: 16-bit samples, grey, CMYK or palette
 * indices. The PNG, WebP and GIF writers throw std::runtime_error when their library reports
 * failure. solid, quadrants and photoLike compute each row from its row number alone.
 */
#include "platform/testing/ImageWriters.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

namespace platform::testing {

// Every row is the same: the four bytes of `color` repeated across the width, whatever the row
// number.
TestPicture solid(int width, int height, Rgba color) {
  return {width, height, [=](int, std::uint8_t* out) {
            for (int x = 0; x < width; ++x) std::copy(color.begin(), color.end(), out + 4 * x);
          }};
}

// Top-left red (clear when clearTopLeft), top-right green, bottom-left blue, bottom-right white.
// The split is at width / 2 and height / 2, so for width 5, columns 2 to 4 form the right half.
TestPicture quadrants(int width, int height, bool clearTopLeft) {
  return {width, height, [=](int y, std::uint8_t* out) {
            for (int x = 0; x < width; ++x) {
              const bool right = x >= width / 2;
              const bool bottom = y >= height / 2;
              Rgba color = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : (clearTopLeft ? kClear : kRed));
              std::copy(color.begin(), color.end(), out + 4 * x);
            }
          }};
}

// A noisy gradient: red follows x, green follows y, blue follows x + y from 64 up, and alpha is
// 255. Each row seeds its own generator from y, so a row is the same in any order of requests.
// Each pixel adds a grain of 0 to 7, and & 0xFF wraps sums past 255.
TestPicture photoLike(int width, int height) {
  return {width, height, [=](int y, std::uint8_t* out) {
            std::uint32_t noise = static_cast<std::uint32_t>(y) * 2654435761u;
            for (int x = 0; x < width; ++x) {
              noise = noise * 1103515245u + 12345u;
              const int grain = static_cast<int>((noise >> 16) & 7);
              out[4 * x] = static_cast<std::uint8_t>((x * 255 / width + grain) & 0xFF);
              out[4 * x + 1] = static_cast<std::uint8_t>((y * 255 / height + grain) & 0xFF);
              out[4 * x + 2] = static_cast<std::uint8_t>(((x + y) * 127 / (width + height) + 64 + grain) & 0xFF);
              out[4 * x + 3] = 255;
            }
          }};
}

namespace {

// libpng's write callback appends to the string that pngFile sets as the I/O pointer.
void pngWrite(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}
void pngFlush(png_structp) {}

}  // namespace

std::string pngFile(const TestPicture& picture, PngOptions options) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here; the structures are freed before the exception
  // leaves.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png writer failed");
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  if (options.fast) png_set_compression_level(png, 1);
  const int depth = options.sixteenBit ? 16 : 8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), depth,
               PNG_COLOR_TYPE_RGB_ALPHA, options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // This is 7 passes for Adam7, else 1. Each pass takes every row again, and libpng keeps that
  // pass's pixels.
  const int passes = png_set_interlace_handling(png);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(picture.width) * 4);
  std::vector<std::uint8_t> row(rgba.size() * (options.sixteenBit ? 2 : 1));
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < picture.height; ++y) {
      picture.row(y, rgba.data());
      if (options.sixteenBit) {
        // The high and low bytes both get the 8-bit sample, so v becomes v * 257: 0xFF gives
        // 0xFFFF.
        for (std::size_t i = 0; i < rgba.size(); ++i) row[2 * i] = row[2 * i + 1] = rgba[i];
      } else {
        row = rgba;
      }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string jpegFile(const TestPicture& picture, JpegOptions options) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows `buffer` as it writes. It is copied into the string and freed with
  // std::free after the compressor is destroyed.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  const bool cmyk = options.color == JpegColor::Cmyk || options.color == JpegColor::Ycck ||
                    options.color == JpegColor::PlainCmyk;
  info.input_components = options.color == JpegColor::Gray ? 1 : cmyk ? 4 : 3;
  info.in_color_space = options.color == JpegColor::Gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  // Input components and colour space must be set before jpeg_set_defaults, which derives its
  // choices from them; the overrides below must come after it.
  jpeg_set_defaults(&info);
  if (options.color == JpegColor::Ycck) jpeg_set_colorspace(&info, JCS_YCCK);
  if (options.color == JpegColor::PlainCmyk) info.write_Adobe_marker = FALSE;
  jpeg_set_quality(&info, options.quality, TRUE);
  // Sampling is 1 x 1 for every component, so there is no chroma subsampling.
  if (options.fullChroma) {
    for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  }
  if (options.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(picture.width) * 4);
  // Four bytes a pixel fits the widest packing, CMYK; grey uses the first width bytes and RGB the
  // first 3 * width.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * 4);
  while (info.next_scanline < info.image_height) {
    picture.row(static_cast<int>(info.next_scanline), rgba.data());
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = &rgba[static_cast<std::size_t>(4 * x)];
      if (options.color == JpegColor::Gray) {
        // The weights sum to 256, so white stays 255: (255 * 256) >> 8.
        row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
      } else if (cmyk) {
        // Ink from RGB: K from the brightest channel.
        const int k = 255 - std::max({p[0], p[1], p[2]});
        // Full black (k 255) takes no other ink, which also avoids dividing by zero. For pure red:
        // k 0, cyan 0, magenta and yellow 255.
        const auto ink = [&](int v) { return k == 255 ? 0 : (255 - v - k) * 255 / (255 - k); };
        int values[] = {ink(p[0]), ink(p[1]), ink(p[2]), k};
        for (int c = 0; c < 4; ++c) {
          // With the Adobe marker kept (Cmyk, Ycck), each value is written as 255 minus its ink;
          // PlainCmyk writes the ink as is.
          const int v = options.color == JpegColor::PlainCmyk ? values[c] : 255 - values[c];
          row[static_cast<std::size_t>(4 * x + c)] = static_cast<std::uint8_t>(v);
        }
      } else {
        for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(3 * x + c)] = p[c];
      }
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

std::string webpFile(const TestPicture& picture, bool lossless) {
  // libwebp's simple encoders take the whole image, so all rows go into one buffer with a stride
  // of width * 4.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4);
  for (int y = 0; y < picture.height; ++y) picture.row(y, rgba.data() + static_cast<std::size_t>(y) * picture.width * 4);
  std::uint8_t* encoded = nullptr;
  const std::size_t size =
      lossless ? WebPEncodeLosslessRGBA(rgba.data(), picture.width, picture.height, picture.width * 4, &encoded)
               : WebPEncodeRGBA(rgba.data(), picture.width, picture.height, picture.width * 4, 90, &encoded);
  std::string out(reinterpret_cast<char*>(encoded), size);
  WebPFree(encoded);
  // A size of 0 means the encoder failed; the buffer is freed first either way.
  if (size == 0) throw std::runtime_error("webp writer failed");
  return out;
}

namespace {

// giflib's write callback appends to the string passed to EGifOpen and reports every byte as
// written.
int gifWrite(GifFileType* gif, const GifByteType* data, int size) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  return size;
}

// Alpha below 128 gives index 4, the declared transparent entry. Exact red, green, blue or white
// give 0 to 3, and any other colour gives 5, a black entry.
GifPixelType paletteIndex(const std::uint8_t* p) {
  if (p[3] < 128) return 4;
  const Rgba colors[] = {kRed, kGreen, kBlue, kWhite};
  for (GifPixelType i = 0; i < 4; ++i) {
    if (p[0] == colors[i][0] && p[1] == colors[i][1] && p[2] == colors[i][2]) return i;
  }
  return 5;  // black
}

}  // namespace

std::string gifFile(const TestPicture& picture, GifOptions options) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gifWrite, &error);
  const GifColorType colors[8] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  GifColorType wide[256];
  for (int i = 0; i < 256; ++i) {
    // A 3-3-2 palette with index bits rrrgggbb, each field scaled to 0 to 255: index 255 is white
    // and 224 is pure red.
    wide[i] = {static_cast<GifByteType>((i >> 5) * 255 / 7), static_cast<GifByteType>(((i >> 2) & 7) * 255 / 7),
               static_cast<GifByteType>((i & 3) * 255 / 3)};
  }
  ColorMapObject* map = options.fullPalette ? GifMakeMapObject(256, wide) : GifMakeMapObject(8, colors);
  const int screenWidth = options.screenWidth > 0 ? options.screenWidth : picture.width;
  const int screenHeight = options.screenHeight > 0 ? options.screenHeight : picture.height;
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, options.fullPalette ? 256 : 8, 0, map) == GIF_OK;
  GraphicsControlBlock control{};
  control.TransparentColor = 4;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  // Only the 8-colour palette declares index 4 transparent; the 256-colour palette has no
  // transparency.
  if (!options.fullPalette) {
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, options.left, options.top, picture.width, picture.height, options.interlaced, nullptr) ==
                 GIF_OK;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(picture.width) * 4);
  std::vector<GifPixelType> line(static_cast<std::size_t>(picture.width));
  const auto putRow = [&](int y) {
    picture.row(y, rgba.data());
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = &rgba[static_cast<std::size_t>(4 * x)];
      line[static_cast<std::size_t>(x)] =
          options.fullPalette ? static_cast<GifPixelType>((p[0] >> 5) << 5 | (p[1] >> 5) << 2 | p[2] >> 6) : paletteIndex(p);
    }
    ok = ok && EGifPutLine(gif, line.data(), picture.width) == GIF_OK;
  };
  if (options.interlaced) {
    // EGifPutLine takes rows in file order, so interlaced rows go in GIF's four passes: every 8th
    // from 0, every 8th from 4, every 4th from 2, then every 2nd from 1.
    const int start[] = {0, 4, 2, 1};
    const int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = start[pass]; y < picture.height; y += step[pass]) putRow(y);
    }
  } else {
    for (int y = 0; y < picture.height; ++y) putRow(y);
  }
  // EGifCloseFile runs first, so the file is closed even after an earlier failure. Once ok is
  // false, the later puts are skipped.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  if (!ok) throw std::runtime_error("gif writer failed");
  return out;
}

}  // namespace platform::testing
