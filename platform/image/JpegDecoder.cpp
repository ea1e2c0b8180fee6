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

// What a decode for `target` holds at once, from the header: with more than
// one scan (progressive files) every coefficient of the image, 2 bytes each
// in blocks padded to whole MCUs, as libjpeg keeps them; rows of the scaled
// width (a generous bound on libjpeg's row groups with context, upsampling
// and colour conversion, and this decoder's row); the reduction and the
// result.
std::uint64_t jpegDecodeBytes(jpeg_decompress_struct& info, ImageTarget target) {
  std::uint64_t bytes = 0;
  const auto components = static_cast<std::uint64_t>(info.num_components);
  if (jpeg_has_multiple_scans(&info)) {
    for (int c = 0; c < info.num_components; ++c) {
      const jpeg_component_info& component = info.comp_info[c];
      bytes += roundUp(component.width_in_blocks, static_cast<std::uint64_t>(component.h_samp_factor)) *
               roundUp(component.height_in_blocks, static_cast<std::uint64_t>(component.v_samp_factor)) *
               DCTSIZE2 * sizeof(JCOEF);
    }
  }
  const unsigned n = scaleNumerator(info, target);
  const std::uint64_t width = roundUp(scaledSide(info.image_width, n), 16);
  const auto rows = static_cast<std::uint64_t>(info.max_v_samp_factor) * DCTSIZE;
  bytes += width * (components * (rows * 4 + 1) + 8);
  const PixelSize scaled{static_cast<int>(scaledSide(info.image_width, n)), static_cast<int>(scaledSide(info.image_height, n))};
  bytes += resamplingBytes(scaled, targetSize(scaled.width, scaled.height, target), RowOrder::TopToBottom);
  return bytes;
}

// Runs the whole decode; false when the image is refused. Fatal libjpeg
// errors jump out. May throw std::bad_alloc.
bool runJpeg(JpegJob* job, const DecodeRequest& request) {
  jpeg_decompress_struct* info = &job->info;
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
  if (!admitted(info->image_width, info->image_height, request.judged, jpegDecodeBytes(*info, request.judged))) return false;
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
  info->scale_num = scaleNumerator(*info, request.size);
  info->scale_denom = 8;
  jpeg_start_decompress(info);
  if (info->output_components != 4) return false;
  const PixelSize scaled{static_cast<int>(info->output_width), static_cast<int>(info->output_height)};
  const PixelSize target = targetSize(scaled.width, scaled.height, request.size);
  job->resampler = std::make_unique<ImageResampler>(scaled, target, RowOrder::TopToBottom);
  job->row = std::make_unique<JSAMPLE[]>(static_cast<std::size_t>(info->output_width) * 4);
  while (info->output_scanline < info->output_height) {
    const int y = static_cast<int>(info->output_scanline);
    JSAMPROW rows[] = {job->row.get()};
    if (jpeg_read_scanlines(info, rows, 1) != 1) return false;
    if (cmyk) cmykToRgba(job->row.get(), info->output_width, inverted);
    job->resampler->addRow(y, job->row.get(), 4, 0, scaled.width);
  }
  jpeg_finish_decompress(info);
  job->decoded.format = ImageFormat::Jpeg;
  job->decoded.width = target.width;
  job->decoded.height = target.height;
  job->decoded.sourceWidth = static_cast<int>(info->image_width);
  job->decoded.sourceHeight = static_cast<int>(info->image_height);
  job->decoded.rgba = job->resampler->finish();
  return true;
}

}  // namespace

std::optional<DecodedImage> decodeJpeg(ImageByteReader& in, const DecodeRequest& request) {
  std::unique_ptr<JpegJob> owner;
  try {
    owner = std::make_unique<JpegJob>();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  JpegJob* const job = owner.get();
  job->in = &in;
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
    ok = runJpeg(job, request);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  jpeg_destroy_decompress(&job->info);
  if (!ok) return std::nullopt;
  return std::move(job->decoded);
}

}  // namespace platform::image
