// The first frame of a GIF through giflib, line by line, on its logical
// screen (transparent where the frame does not cover it).
#include <algorithm>
#include <memory>
#include <new>

#include <gif_lib.h>

#include "platform/image/ImageDecoders.h"
#include "platform/image/ImageResampler.h"

namespace platform::image {
namespace {

int gifRead(GifFileType* gif, GifByteType* out, int size) {
  if (size <= 0) return 0;
  return static_cast<int>(static_cast<ImageByteReader*>(gif->UserData)->read(out, static_cast<std::size_t>(size)));
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// Skips the records before the first image, keeping the transparent colour
// of the last graphics control extension. False at the end of the file or
// on an error.
bool seekFirstImage(GifFileType* gif, int* transparent) {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) return true;
    if (type != EXTENSION_RECORD_TYPE) return false;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
      GraphicsControlBlock control{};
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) *transparent = control.TransparentColor;
    }
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
  }
}

}  // namespace

std::optional<DecodedImage> decodeGif(ImageByteReader& in, ImageTarget target, DecoderMemory& memory) {
  try {
    int error = 0;
    GifFile gif(DGifOpen(&in, gifRead, &error));
    if (!gif) return std::nullopt;
    int transparent = NO_TRANSPARENT_COLOR;
    if (!seekFirstImage(gif.get(), &transparent) || DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colors = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colors == nullptr || colors->Colors == nullptr || frame.Width <= 0 || frame.Height <= 0) return std::nullopt;
    // A screen of no size is taken to be the frame's.
    PixelSize screen{gif->SWidth, gif->SHeight};
    if (screen.width <= 0 || screen.height <= 0) screen = {frame.Left + frame.Width, frame.Top + frame.Height};
    // Every pixel of the frame is decoded, also those off the screen.
    const RowOrder order = frame.Interlace ? RowOrder::Any : RowOrder::TopToBottom;
    if (!admitted(static_cast<std::uint64_t>(screen.width), static_cast<std::uint64_t>(screen.height), target) ||
        !withinImageLimits(static_cast<std::uint64_t>(frame.Width), static_cast<std::uint64_t>(frame.Height))) {
      return std::nullopt;
    }
    const PixelSize size = targetSize(screen.width, screen.height, target);
    // The frame's line of indices, the reduction with its palette (256
    // colours and their lanes) and lanes (8 bytes a column), and the result;
    // giflib's own memory is counted as it allocates.
    const std::uint64_t bytes = static_cast<std::uint64_t>(frame.Width) + 256 * (4 + 8) +
                                static_cast<std::uint64_t>(screen.width) * 8 + resamplingBytes(screen, size, order);
    if (!memory.charge(bytes)) {
      return std::nullopt;
    }
    ImageResampler resampler(screen, size, order);
    const auto width = static_cast<std::size_t>(frame.Width);
    auto line = std::make_unique<GifPixelType[]>(width);
    // Indices the image has no colour for, and the transparent one, are
    // transparent.
    std::uint8_t palette[256 * 4] = {};
    for (int index = 0; index < std::min(colors->ColorCount, 256); ++index) {
      if (index == transparent) continue;
      const GifColorType& color = colors->Colors[index];
      std::uint8_t* p = palette + 4 * index;
      p[0] = color.Red;
      p[1] = color.Green;
      p[2] = color.Blue;
      p[3] = 255;
    }
    resampler.setPalette(palette);
    const auto addLine = [&](int y) { resampler.addIndexedRow(frame.Top + y, line.get(), frame.Left, frame.Width); };
    if (frame.Interlace) {
      static constexpr int kStart[] = {0, 4, 2, 1};
      static constexpr int kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < frame.Height; y += kStep[pass]) {
          if (DGifGetLine(gif.get(), line.get(), frame.Width) == GIF_ERROR) return std::nullopt;
          addLine(y);
        }
      }
    } else {
      for (int y = 0; y < frame.Height; ++y) {
        if (DGifGetLine(gif.get(), line.get(), frame.Width) == GIF_ERROR) return std::nullopt;
        addLine(y);
      }
    }
    DecodedImage decoded;
    decoded.format = ImageFormat::Gif;
    decoded.width = size.width;
    decoded.height = size.height;
    decoded.sourceWidth = screen.width;
    decoded.sourceHeight = screen.height;
    decoded.rgba = resampler.finish();
    return decoded;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace platform::image
