#include "platform/testing/ImageBombs.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <zlib.h>

#include "platform/testing/ImageWriters.h"

namespace platform::testing {
namespace {

// Deflate's bits, least significant first; Huffman codes go in most
// significant bit first.
class BitWriter {
public:
  void bits(std::uint32_t value, int count) {
    pending_ |= static_cast<std::uint64_t>(value) << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<char>(pending_ & 0xFF));
      pending_ >>= 8;
      filled_ -= 8;
    }
  }
  void code(std::uint32_t code, int length) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    bits(reversed, length);
  }
  void zeros(std::uint64_t count) {
    for (; count > 0 && filled_ != 0; --count) bits(0, 1);
    out_.append(static_cast<std::size_t>(count / 8), '\0');
    bits(0, static_cast<int>(count % 8));
  }
  std::string finish() {
    if (filled_ > 0) out_.push_back(static_cast<char>(pending_ & 0xFF));
    filled_ = 0;
    pending_ = 0;
    return std::move(out_);
  }

private:
  std::string out_;
  std::uint64_t pending_ = 0;
  int filled_ = 0;
};

void putBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint8_t byteAt(const std::string& bytes, std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); }

}  // namespace

std::string zlibZeros(std::uint64_t count) {
  // One block with its own codes: literal 0 ("10"), end of block ("11") and
  // length 258 ("0") as literals/lengths, distance 1 ("0") as the only
  // distance. A copy of 258 zeros is then two zero bits.
  BitWriter writer;
  writer.bits(1, 1);   // final block
  writer.bits(2, 2);   // own codes
  writer.bits(29, 5);  // 286 literal/length codes
  writer.bits(0, 5);   // 1 distance code
  writer.bits(14, 4);  // 18 code-length codes
  // Their lengths, in deflate's order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13
  // 2 14 1: only 18 (zeros repeated), 2 and 1 are used.
  constexpr int kCodeLengthLengths[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
  for (const int length : kCodeLengthLengths) writer.bits(static_cast<std::uint32_t>(length), 3);
  // Canonical codes: 18 is "0", 1 is "10", 2 is "11".
  const auto lengthOne = [&] { writer.code(0b10, 2); };
  const auto lengthTwo = [&] { writer.code(0b11, 2); };
  const auto zeroRun = [&](std::uint32_t run) {
    writer.code(0, 1);
    writer.bits(run - 11, 7);
  };
  lengthTwo();  // literal 0
  zeroRun(138);
  zeroRun(117);  // literals 1 to 255
  lengthTwo();   // end of block
  zeroRun(28);   // lengths 257 to 284
  lengthOne();   // length 258
  lengthOne();   // distance 1

  std::uint64_t left = count;
  if (left > 0) {
    writer.code(0b10, 2);
    --left;
  }
  writer.zeros(left / 258 * 2);
  for (left %= 258; left > 0; --left) writer.code(0b10, 2);
  writer.code(0b11, 2);
  std::string out = "\x78\x01" + writer.finish();
  // Adler-32 of zeros: the first sum stays 1, the second counts the bytes.
  putBigEndian32(out, static_cast<std::uint32_t>((count % 65521) << 16 | 1));
  return out;
}

std::string pngChunk(const char* type, std::string_view data) {
  std::string out;
  putBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + std::string(data);
  out += body;
  putBigEndian32(out, static_cast<std::uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return out;
}

std::string pngBomb(int width, int height, PngBombOptions options) {
  const std::uint64_t channels = options.grey ? 1 : 4;
  const std::uint64_t rowBytes = 1 + static_cast<std::uint64_t>(width) * channels * (options.sixteenBit ? 2 : 1);
  std::string header;
  putBigEndian32(header, static_cast<std::uint32_t>(width));
  putBigEndian32(header, static_cast<std::uint32_t>(height));
  header.push_back(static_cast<char>(options.sixteenBit ? 16 : 8));
  header.push_back(static_cast<char>(options.grey ? 0 : 6));
  header.append(3, '\0');  // deflate, adaptive filters, not interlaced
  std::string out("\x89PNG\r\n\x1a\n", 8);
  out += pngChunk("IHDR", header);
  const std::string data = zlibZeros(rowBytes * static_cast<std::uint64_t>(height) + options.trailingZeros);
  constexpr std::size_t kChunk = 1 << 20;
  for (std::size_t at = 0; at < data.size(); at += kChunk) {
    out += pngChunk("IDAT", std::string_view(data).substr(at, kChunk));
  }
  out += pngChunk("IEND", {});
  return out;
}

namespace {

// A VP8 key frame of one flat colour whose every bit is zero (webpBomb).
std::string zeroBitsFrame(int width, int height) {
  // Bytes a macroblock that the zero bits use up (measured with libwebp),
  // with a margin: the first partition holds the modes, the second the
  // tokens of 24 empty blocks.
  constexpr double kModeBytes = 0.53;
  constexpr double kTokenBytes = 0.75;
  constexpr std::uint64_t kMaxFirstPartition = (1u << 19) - 1;
  const std::uint64_t macroblocks =
      static_cast<std::uint64_t>((width + 15) / 16) * static_cast<std::uint64_t>((height + 15) / 16);
  const auto first = static_cast<std::uint64_t>(static_cast<double>(macroblocks) * kModeBytes) + 64;
  const auto tokens = static_cast<std::uint64_t>(static_cast<double>(macroblocks) * kTokenBytes) + 64;
  if (first > kMaxFirstPartition) throw std::invalid_argument("webp bomb too large");
  std::string frame;
  // Key frame, version 0, shown, then the first partition's size.
  putLittleEndian(frame, static_cast<std::uint32_t>(1u << 4 | first << 5), 3);
  frame += "\x9d\x01\x2a";
  putLittleEndian(frame, static_cast<std::uint32_t>(width), 2);
  putLittleEndian(frame, static_cast<std::uint32_t>(height), 2);
  frame.append(static_cast<std::size_t>(first + tokens), '\0');
  return frame;
}

std::string riffChunk(const char* type, std::string data) {
  std::string out(type, 4);
  putLittleEndian(out, static_cast<std::uint32_t>(data.size()), 4);
  if (data.size() % 2 != 0) data.push_back('\0');
  return out + data;
}

std::string webpContainer(const std::string& chunks) {
  std::string out = "RIFF";
  putLittleEndian(out, static_cast<std::uint32_t>(4 + chunks.size()), 4);
  return out + "WEBP" + chunks;
}

// A prefix code of one symbol, which takes no bits to read.
void oneSymbolCode(BitWriter& out, int symbol) {
  out.bits(1, 1);  // simple
  out.bits(0, 1);  // one symbol
  const bool wide = symbol > 1;
  out.bits(wide ? 1 : 0, 1);
  out.bits(static_cast<std::uint32_t>(symbol), wide ? 8 : 1);
}

// A prefix code over `alphabet` symbols that gives each of the first 256 an
// 8-bit code (its value) and the rest none.
void byteCode(BitWriter& out, int alphabet) {
  out.bits(0, 1);      // normal
  out.bits(12 - 4, 4);  // 12 code length code lengths, in the format's order
  // 17 18 0 1 2 3 4 5 16 6 7 8: only 0 and 8 are used, "0" and "1".
  constexpr int kLengths[12] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  for (const int length : kLengths) out.bits(static_cast<std::uint32_t>(length), 3);
  out.bits(0, 1);  // every symbol's length follows
  for (int symbol = 0; symbol < alphabet; ++symbol) out.bits(symbol < 256 ? 1 : 0, 1);
}

// An entropy-coded image of zero pixels, of any size: one-symbol codes and
// no data.
void zeroSubImage(BitWriter& out) {
  out.bits(0, 1);  // no colour cache
  for (int code = 0; code < 5; ++code) oneSymbolCode(out, 0);
}

// An image stream (the part after a lossless header, and an alpha plane's
// whole stream) of width x height zero pixels.
void losslessImageStream(BitWriter& out, int width, int height, const LosslessWebpBombOptions& options) {
  const auto side = [](int length, int bits) { return (length + (1 << bits) - 1) >> bits; };
  if (options.predictor) {
    out.bits(1, 1);
    out.bits(0, 2);  // predictor
    out.bits(7, 3);  // blocks of 512 x 512: a tiny sub-image
    zeroSubImage(out);
  }
  out.bits(0, 1);  // no more transforms
  if (options.colorCacheBits > 0) {
    out.bits(1, 1);
    out.bits(static_cast<std::uint32_t>(options.colorCacheBits), 4);
  } else {
    out.bits(0, 1);
  }
  if (options.groups > 1) {
    const std::int64_t cells = static_cast<std::int64_t>(side(width, 2)) * side(height, 2);
    if (options.groups > 65536 || options.groups > cells) throw std::invalid_argument("too many groups for the image");
    out.bits(1, 1);
    out.bits(0, 3);  // a group per 4 x 4 block
    out.bits(0, 1);  // the entropy image has no colour cache
    byteCode(out, 256 + 24);  // green: the group's low byte
    byteCode(out, 256);       // red: its high byte
    for (int code = 0; code < 3; ++code) oneSymbolCode(out, 0);
    for (std::int64_t cell = 0; cell < cells; ++cell) {
      const auto group = static_cast<std::uint32_t>(cell % options.groups);
      out.code(group & 0xFF, 8);
      out.code(group >> 8, 8);
    }
  } else {
    out.bits(0, 1);
  }
  for (int group = 0; group < options.groups; ++group) {
    for (int code = 0; code < 5; ++code) oneSymbolCode(out, 0);
  }
  // Every pixel is the literal of the first symbols: no bits at all.
}

}  // namespace

std::string webpBomb(int width, int height) { return webpContainer(riffChunk("VP8 ", zeroBitsFrame(width, height))); }

std::string losslessWebpBomb(int width, int height, LosslessWebpBombOptions options) {
  BitWriter out;
  out.bits(0x2f, 8);
  out.bits(static_cast<std::uint32_t>(width - 1), 14);
  out.bits(static_cast<std::uint32_t>(height - 1), 14);
  out.bits(0, 1);  // no alpha
  out.bits(0, 3);  // version
  losslessImageStream(out, width, height, options);
  return webpContainer(riffChunk("VP8L", out.finish()));
}

std::string webpWithLosslessAlpha(int width, int height, LosslessWebpBombOptions alpha) {
  std::string header;
  header.push_back('\x10');  // an alpha plane
  header.append(3, '\0');
  putLittleEndian(header, static_cast<std::uint32_t>(width - 1), 3);
  putLittleEndian(header, static_cast<std::uint32_t>(height - 1), 3);
  BitWriter plane;
  losslessImageStream(plane, width, height, alpha);
  return webpContainer(riffChunk("VP8X", header) + riffChunk("ALPH", "\x01" + plane.finish()) +
                       riffChunk("VP8 ", zeroBitsFrame(width, height)));
}

std::string progressiveJpegBomb(int width, int height, int scans) {
  // A small real file gives the tables and scan headers; its frame header
  // is given the new size and every scan loses its data.
  const std::string small = jpegFile(quadrants(16, 16), JpegOptions{.color = JpegColor::Gray, .progressive = true});
  std::string head = small.substr(0, 2);
  std::vector<std::string> scanHeaders;
  std::string tables;  // met between two scans
  std::size_t at = 2;
  while (at + 4 <= small.size() && byteAt(small, at) == 0xFF && byteAt(small, at + 1) != 0xD9) {
    const std::uint8_t marker = byteAt(small, at + 1);
    const std::size_t length = static_cast<std::size_t>(byteAt(small, at + 2)) << 8 | byteAt(small, at + 3);
    std::string segment = small.substr(at, 2 + length);
    at += 2 + length;
    if (marker == 0xC2) {
      segment[5] = static_cast<char>(height >> 8);
      segment[6] = static_cast<char>(height & 0xFF);
      segment[7] = static_cast<char>(width >> 8);
      segment[8] = static_cast<char>(width & 0xFF);
    }
    if (marker == 0xDA) {
      scanHeaders.push_back(tables + segment);
      tables.clear();
      // Entropy-coded data runs to the next marker that is no stuffed byte
      // and no restart.
      while (at + 1 < small.size() &&
             !(byteAt(small, at) == 0xFF && byteAt(small, at + 1) != 0 && (byteAt(small, at + 1) & 0xF8) != 0xD0)) {
        ++at;
      }
    } else if (scanHeaders.empty()) {
      head += segment;
    } else {
      tables += segment;
    }
  }
  if (scanHeaders.empty()) throw std::runtime_error("jpeg bomb: no scan");
  std::string out = head;
  for (int i = 0; i < scans; ++i) out += scanHeaders[std::min(static_cast<std::size_t>(i), scanHeaders.size() - 1)];
  return out + "\xFF\xD9";
}

}  // namespace platform::testing
