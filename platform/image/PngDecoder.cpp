// PNG through libpng's row interface, so that a large image is reduced as
// its rows arrive and never held whole.
#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <new>

#include <png.h>

#include "platform/image/ImageDecoders.h"
#include "platform/image/ImageResampler.h"

namespace platform::image {
namespace {

// libpng reports errors by longjmp out of its calls. Everything that the
// jump may skip lives in this heap block, so no C++ object of a jumped-over
// frame has a destructor to run.
struct PngJob {
  ImageByteReader* in = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::unique_ptr<ImageResampler> resampler;
  std::unique_ptr<std::uint8_t[]> row;
  PixelSize source;
  int channels = 0;  // of the rows as read, 8 bits each
  int passes = 1;
  bool accepted = false;  // within the limits, rows of 8-bit channels
  bool interlaced = false;
  bool readingRows = false;
  bool rowsDone = false;  // every row read; libpng jumped out after the last
  int pass = 0;           // of the row being read
  int y = 0;
};

// After the last row libpng inflates whatever compressed data is left, and
// a small file can hold gigabytes of it: once every row is in, the read
// ends instead.
bool everyRowRead(png_structp png, const PngJob& job) {
  return job.interlaced ? png_get_current_pass_number(png) >= 7
                        : png_get_current_row_number(png) >= static_cast<png_uint_32>(job.source.height);
}

void pngRead(png_structp png, png_bytep out, png_size_t size) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (job->readingRows && everyRowRead(png, *job)) {
    job->rowsDone = true;
    png_longjmp(png, 1);
  }
  if (job->in->read(out, size) != size) png_error(png, "truncated");
}

// libpng's chunk limit does not cover every chunk (a text chunk declaring
// 2 GB is allocated whole): every allocation it makes is held to the limit.
// Everything libpng allocates, zlib's state and window included, comes
// here, and so is counted in the decode's memory.
png_voidp pngAllocate(png_structp, png_alloc_size_t size) {
  return size <= kMaxPngChunkBytes ? std::malloc(size) : nullptr;
}
void pngFree(png_structp, png_voidp memory) { std::free(memory); }

[[noreturn]] void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// Reads the header and sets the transformations to 8-bit channels, as many
// as the image has (palettes and transparency expanded). False for an image
// over the limits. May jump out.
bool readHeader(PngJob* job, ImageTarget target) {
  png_structp png = job->png;
  png_set_read_fn(png, job, pngRead);
  // The chunk limit makes a chunk that declares gigabytes fail before
  // anything is allocated for it.
  png_set_user_limits(png, kMaxImageDimension, kMaxImageDimension);
  png_set_chunk_cache_max(png, kMaxPngCachedChunks);
  png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
  // Nothing but the pixels is used: text, profiles and every other
  // ancillary chunk but tRNS are skipped without being kept or inflated.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, job->info);
  const png_uint_32 width = png_get_image_width(png, job->info);
  const png_uint_32 height = png_get_image_height(png, job->info);
  if (!withinImageLimits(width, height)) return false;
  job->source = {static_cast<int>(width), static_cast<int>(height)};
  job->interlaced = png_get_interlace_type(png, job->info) == PNG_INTERLACE_ADAM7;
  if (!admitted(width, height, target)) return false;
  // The resampler takes grey, grey and alpha, RGB and RGBA as they come.
  png_set_expand(png);
  png_set_scale_16(png);
  return true;
}

// The row just read, of the pass it was read in, into the resampler.
void addRow(PngJob* job) {
  const int width = job->source.width;
  if (!job->interlaced) {
    job->resampler->addRow(job->y, job->row.get(), job->channels, 0, width, 1);
  } else if (PNG_ROW_IN_INTERLACE_PASS(job->y, job->pass) && PNG_PASS_COLS(width, job->pass) > 0) {
    // With interlace handling on, libpng writes only this pass's pixels.
    const int x0 = PNG_PASS_START_COL(job->pass);
    job->resampler->addRow(job->y, job->row.get() + job->channels * x0, job->channels, x0,
                           static_cast<int>(PNG_PASS_COLS(width, job->pass)), PNG_PASS_COL_OFFSET(job->pass));
  }
}

// Every row of every pass into the resampler. May jump out, also after the
// last row (see pngRead). The end of the file is not read.
void readRows(PngJob* job) {
  job->readingRows = true;
  for (job->pass = 0; job->pass < job->passes; ++job->pass) {
    for (job->y = 0; job->y < job->source.height; ++job->y) {
      png_read_row(job->png, job->row.get(), nullptr);
      addRow(job);
    }
  }
}

enum class Stage { Header, Rows };

// Runs one stage; false on any libpng error.
bool guarded(PngJob* job, Stage stage, ImageTarget target) {
  if (setjmp(png_jmpbuf(job->png)) != 0) {
    if (!job->rowsDone) return false;
    addRow(job);
    return true;
  }
  if (stage == Stage::Header) {
    if (!readHeader(job, target)) return true;
    job->passes = png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    job->channels = png_get_channels(job->png, job->info);
    job->accepted = job->channels >= 1 && job->channels <= 4 && png_get_bit_depth(job->png, job->info) == 8 &&
                    png_get_rowbytes(job->png, job->info) ==
                        static_cast<png_size_t>(job->source.width) * static_cast<png_size_t>(job->channels);
  } else {
    readRows(job);
  }
  return true;
}

}  // namespace

std::optional<DecodedImage> decodePng(ImageByteReader& in, ImageTarget target, DecoderMemory& memory) {
  std::unique_ptr<PngJob> job;
  try {
    job = std::make_unique<PngJob>();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (!memory.charge(sizeof(PngJob))) return std::nullopt;
  job->in = &in;
  job->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarning, nullptr, pngAllocate,
                                      pngFree);
  if (job->png == nullptr) return std::nullopt;
  job->info = png_create_info_struct(job->png);
  std::optional<DecodedImage> result;
  if (job->info != nullptr && guarded(job.get(), Stage::Header, target) && job->accepted) {
    const PixelSize size = targetSize(job->source.width, job->source.height, target);
    const RowOrder order = job->interlaced ? RowOrder::Any : RowOrder::TopToBottom;
    const std::size_t rowBytes = static_cast<std::size_t>(job->source.width) * 4;
    try {
      if (memory.charge(resamplingBytes(job->source, size, order) + rowBytes)) {
        job->resampler = std::make_unique<ImageResampler>(job->source, size, order);
        job->row = std::make_unique<std::uint8_t[]>(rowBytes);
      }
      if (job->resampler && guarded(job.get(), Stage::Rows, target)) {
        DecodedImage decoded;
        decoded.format = ImageFormat::Png;
        decoded.width = size.width;
        decoded.height = size.height;
        decoded.sourceWidth = job->source.width;
        decoded.sourceHeight = job->source.height;
        decoded.rgba = job->resampler->finish();
        result = std::move(decoded);
      }
    } catch (const std::bad_alloc&) {
      result.reset();
    }
  }
  png_destroy_read_struct(&job->png, job->info != nullptr ? &job->info : nullptr, nullptr);
  return result;
}

}  // namespace platform::image
