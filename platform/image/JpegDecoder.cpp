// JPEG through libjpeg-turbo, scaled inside the decoder (its DCT scaling by
// n/8) to the smallest size not below what is asked, then reduced the rest
// of the way row by row.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "platform/image/ImageDecoders.h"
#include "platform/image/ImageResampler.h"

namespace platform::image {
namespace {

constexpr std::size_t kSourceBufferBytes = 16 * 1024;

// libjpeg reports fatal errors through error_exit, which must not return: it
// jumps back into decodeJpeg. Everything the jump may skip lives in this
// heap block, so no C++ object of a jumped-over frame changes after setjmp.
struct JpegJob {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  ImageByteReader* in = nullptr;
  DecoderMemory* memory = nullptr;
  jpeg_memory_mgr libjpegMemory{};  // its own entries, which the counted ones call
  JOCTET buffer[kSourceBufferBytes];
  std::unique_ptr<ImageResampler> resampler;
  std::unique_ptr<JSAMPLE[]> row;
  DecodedImage decoded;
  bool inputEnded = false;    // the source ran out of bytes
  bool scanCutShort = false;  // a scan needed bits that were not there
};

JpegJob* jobOf(j_common_ptr info) { return static_cast<JpegJob*>(info->client_data); }

[[noreturn]] void jpegFailed(j_common_ptr info) { std::longjmp(jobOf(info)->jump, 1); }

// Warnings are quiet; the two that together mean a truncated file (which
// libjpeg papers over with grey rows) end the decode at once.
void jpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  JpegJob* job = jobOf(info);
  if (info->err->msg_code == JWRN_JPEG_EOF) job->inputEnded = true;
  if (info->err->msg_code == JWRN_HIT_MARKER) job->scanCutShort = true;
  if (job->inputEnded && job->scanCutShort) std::longjmp(job->jump, 1);
}

// Every scan of a progressive file runs over all of its coefficients, so a
// small file of many (empty) scans costs as much as many large images.
void jpegProgress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxJpegScans) std::longjmp(jobOf(info)->jump, 1);
}

void sourceInit(j_decompress_ptr) {}
void sourceTerm(j_decompress_ptr) {}

// At the end of the bytes, an end marker stands in, as libjpeg's own
// sources do, with the warning that marks the end.
boolean sourceFill(j_decompress_ptr info) {
  JpegJob* job = jobOf(reinterpret_cast<j_common_ptr>(info));
  std::size_t got = job->in->read(job->buffer, kSourceBufferBytes);
  if (got == 0) {
    WARNMS(info, JWRN_JPEG_EOF);
    job->buffer[0] = 0xFF;
    job->buffer[1] = JPEG_EOI;
    got = 2;
  }
  job->source.next_input_byte = job->buffer;
  job->source.bytes_in_buffer = got;
  return TRUE;
}

void sourceSkip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  auto remaining = static_cast<std::size_t>(count);
  jpeg_source_mgr* source = info->src;
  while (remaining > source->bytes_in_buffer) {
    remaining -= source->bytes_in_buffer;
    sourceFill(info);
  }
  source->next_input_byte += remaining;
  source->bytes_in_buffer -= remaining;
}

// CMYK as libjpeg gives it (YCCK already turned into CMYK) to RGBA, in place.
// Adobe's files store CMYK inverted (0 is full ink); the others do not.
void cmykToRgba(JSAMPLE* row, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x) {
    JSAMPLE* p = row + 4 * x;
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    p[0] = static_cast<JSAMPLE>((c * k + 127) / 255);
    p[1] = static_cast<JSAMPLE>((m * k + 127) / 255);
    p[2] = static_cast<JSAMPLE>((y * k + 127) / 255);
    p[3] = 255;
  }
}

// A side at libjpeg's n/8 scaling.
std::uint64_t scaledSide(JDIMENSION side, unsigned n) { return (static_cast<std::uint64_t>(side) * n + 7) / 8; }

// The smallest n of the decoder's n/8 scaling whose result is nowhere
// smaller than the target's.
unsigned scaleNumerator(const jpeg_decompress_struct& info, ImageTarget target) {
  const PixelSize want = targetSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height), target);
  for (unsigned n = 1; n < 8; ++n) {
    if (scaledSide(info.image_width, n) >= static_cast<std::uint64_t>(want.width) &&
        scaledSide(info.image_height, n) >= static_cast<std::uint64_t>(want.height)) {
      return n;
    }
  }
  return 8;
}

std::uint64_t roundUp(std::uint64_t value, std::uint64_t step) { return (value + step - 1) / step * step; }

// libjpeg allocates through its memory manager's entries, which call malloc
// from inside the library, where the decode's count cannot see: each
// request is counted here, before it is passed on, as libjpeg-turbo lays it
// out (rows padded for its SIMD code, a header and alignment for each large
// block, a pointer per row). A request beyond the decode's memory fails as
// libjpeg's own out-of-memory error does.
constexpr std::uint64_t kJpegAlign = 64;
constexpr std::uint64_t kJpegLargeBlockBytes = 2 * kJpegAlign;
// What its small-object pools hold beyond their objects (a slab's spare
// room, up to 16000 bytes for the image's pool and 1600 for the permanent
// one) and what jpeg_create_decompress allocates before these entries are
// in place.
constexpr std::uint64_t kJpegPoolBytes = 48 * 1024;

void chargeOrFail(j_common_ptr info, std::uint64_t bytes) {
  if (!jobOf(info)->memory->charge(bytes)) ERREXIT(info, JERR_OUT_OF_MEMORY);
}

std::uint64_t sampleArrayBytes(JDIMENSION samplesPerRow, JDIMENSION rows) {
  return roundUp(samplesPerRow * sizeof(JSAMPLE), kJpegAlign) * rows + rows * sizeof(JSAMPROW) + kJpegLargeBlockBytes;
}

std::uint64_t blockArrayBytes(JDIMENSION blocksPerRow, JDIMENSION rows) {
  return static_cast<std::uint64_t>(blocksPerRow) * sizeof(JBLOCK) * rows + rows * sizeof(JBLOCKROW) +
         kJpegLargeBlockBytes;
}

void* countedSmall(j_common_ptr info, int pool, std::size_t size) {
  chargeOrFail(info, roundUp(size, kJpegAlign));
  return jobOf(info)->libjpegMemory.alloc_small(info, pool, size);
}

void* countedLarge(j_common_ptr info, int pool, std::size_t size) {
  chargeOrFail(info, roundUp(size, kJpegAlign) + kJpegLargeBlockBytes);
  return jobOf(info)->libjpegMemory.alloc_large(info, pool, size);
}

JSAMPARRAY countedSamples(j_common_ptr info, int pool, JDIMENSION samplesPerRow, JDIMENSION rows) {
  chargeOrFail(info, sampleArrayBytes(samplesPerRow, rows));
  return jobOf(info)->libjpegMemory.alloc_sarray(info, pool, samplesPerRow, rows);
}

JBLOCKARRAY countedBlocks(j_common_ptr info, int pool, JDIMENSION blocksPerRow, JDIMENSION rows) {
  chargeOrFail(info, blockArrayBytes(blocksPerRow, rows));
  return jobOf(info)->libjpegMemory.alloc_barray(info, pool, blocksPerRow, rows);
}

// A virtual array is made whole when the decode starts (with no backing
// store, libjpeg has no other way): it is counted whole when it is asked for.
jvirt_sarray_ptr countedVirtualSamples(j_common_ptr info, int pool, boolean preZero, JDIMENSION samplesPerRow,
                                       JDIMENSION rows, JDIMENSION maxAccess) {
  chargeOrFail(info, sampleArrayBytes(samplesPerRow, rows) + kJpegAlign);
  return jobOf(info)->libjpegMemory.request_virt_sarray(info, pool, preZero, samplesPerRow, rows, maxAccess);
}

jvirt_barray_ptr countedVirtualBlocks(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                      JDIMENSION rows, JDIMENSION maxAccess) {
  chargeOrFail(info, blockArrayBytes(blocksPerRow, rows) + kJpegAlign);
  return jobOf(info)->libjpegMemory.request_virt_barray(info, pool, preZero, blocksPerRow, rows, maxAccess);
}

void countLibjpegMemory(JpegJob* job) {
  chargeOrFail(reinterpret_cast<j_common_ptr>(&job->info), kJpegPoolBytes);
  jpeg_memory_mgr* memory = job->info.mem;
  job->libjpegMemory = *memory;
  memory->alloc_small = countedSmall;
  memory->alloc_large = countedLarge;
  memory->alloc_sarray = countedSamples;
  memory->alloc_barray = countedBlocks;
  memory->request_virt_sarray = countedVirtualSamples;
  memory->request_virt_barray = countedVirtualBlocks;
}

// Runs the whole decode; false when the image is refused. Fatal libjpeg
// errors jump out. May throw std::bad_alloc.
bool runJpeg(JpegJob* job, ImageTarget target) {
  jpeg_decompress_struct* info = &job->info;
  countLibjpegMemory(job);
  info->mem->max_memory_to_use = static_cast<long>(kMaxDecoderMemory);
  job->source.init_source = sourceInit;
  job->source.fill_input_buffer = sourceFill;
  job->source.skip_input_data = sourceSkip;
  job->source.resync_to_restart = jpeg_resync_to_restart;
  job->source.term_source = sourceTerm;
  info->src = &job->source;
  job->progress.progress_monitor = jpegProgress;
  info->progress = &job->progress;

  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
  if (info->num_components < 1 || info->num_components > MAX_COMPONENTS) return false;
  if (!admitted(info->image_width, info->image_height, target)) return false;
  bool cmyk = false;
  switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr: info->out_color_space = JCS_EXT_RGBA; break;
    case JCS_CMYK:
    case JCS_YCCK:
      info->out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default: return false;
  }
  const bool inverted = info->saw_Adobe_marker != 0;
  info->scale_num = scaleNumerator(*info, target);
  info->scale_denom = 8;
  jpeg_start_decompress(info);
  if (info->output_components != 4) return false;
  const PixelSize scaled{static_cast<int>(info->output_width), static_cast<int>(info->output_height)};
  const PixelSize size = targetSize(scaled.width, scaled.height, target);
  const std::size_t rowBytes = static_cast<std::size_t>(info->output_width) * 4;
  if (!job->memory->charge(resamplingBytes(scaled, size, RowOrder::TopToBottom) + rowBytes)) return false;
  job->resampler = std::make_unique<ImageResampler>(scaled, size, RowOrder::TopToBottom);
  job->row = std::make_unique<JSAMPLE[]>(rowBytes);
  while (info->output_scanline < info->output_height) {
    const int y = static_cast<int>(info->output_scanline);
    JSAMPROW rows[] = {job->row.get()};
    if (jpeg_read_scanlines(info, rows, 1) != 1) return false;
    if (cmyk) cmykToRgba(job->row.get(), info->output_width, inverted);
    job->resampler->addRow(y, job->row.get(), 4, 0, scaled.width);
  }
  jpeg_finish_decompress(info);
  job->decoded.format = ImageFormat::Jpeg;
  job->decoded.width = size.width;
  job->decoded.height = size.height;
  job->decoded.sourceWidth = static_cast<int>(info->image_width);
  job->decoded.sourceHeight = static_cast<int>(info->image_height);
  job->decoded.rgba = job->resampler->finish();
  return true;
}

}  // namespace

std::optional<DecodedImage> decodeJpeg(ImageByteReader& in, ImageTarget target, DecoderMemory& memory) {
  std::unique_ptr<JpegJob> owner;
  try {
    owner = std::make_unique<JpegJob>();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (!memory.charge(sizeof(JpegJob))) return std::nullopt;
  JpegJob* const job = owner.get();
  job->in = &in;
  job->memory = &memory;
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
    ok = runJpeg(job, target);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  jpeg_destroy_decompress(&job->info);
  if (!ok) return std::nullopt;
  return std::move(job->decoded);
}

}  // namespace platform::image
