#include "platform/image/ImageLoader.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/image/DecoderMemory.h"
#include "platform/image/ImageDecoders.h"
#include "platform/testing/ImageBombs.h"
#include "platform/testing/ImageWriters.h"
#include "platform/testing/Instrumentation.h"

namespace platform {
namespace {

using testing::GifOptions;
using testing::PngBombOptions;
using testing::JpegColor;
using testing::JpegOptions;
using testing::PngOptions;
using testing::quadrants;
using testing::Rgba;

Rgba pixelAt(const DecodedImage& image, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

::testing::AssertionResult near(Rgba actual, Rgba expected, int tolerance) {
  for (int c = 0; c < 4; ++c) {
    if (std::abs(actual[static_cast<std::size_t>(c)] - expected[static_cast<std::size_t>(c)]) > tolerance) {
      return ::testing::AssertionFailure() << "got (" << +actual[0] << ", " << +actual[1] << ", " << +actual[2] << ", "
                                           << +actual[3] << "), want (" << +expected[0] << ", " << +expected[1] << ", "
                                           << +expected[2] << ", " << +expected[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// The centres of the four quadrants hold their colours.
void expectQuadrants(const DecodedImage& image, int tolerance, bool clearTopLeft = false) {
  const int w = image.width, h = image.height;
  EXPECT_TRUE(near(pixelAt(image, w / 4, h / 4), clearTopLeft ? testing::kClear : testing::kRed, tolerance)) << "top left";
  EXPECT_TRUE(near(pixelAt(image, 3 * w / 4, h / 4), testing::kGreen, tolerance)) << "top right";
  EXPECT_TRUE(near(pixelAt(image, w / 4, 3 * h / 4), testing::kBlue, tolerance)) << "bottom left";
  EXPECT_TRUE(near(pixelAt(image, 3 * w / 4, 3 * h / 4), testing::kWhite, tolerance)) << "bottom right";
}

long peakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Case {
  const char* name;
  std::string bytes;
  ImageFormat format;
  int tolerance;
};

// Every format and variant, 40 x 30.
std::vector<Case> everyFormat(const testing::TestPicture& picture) {
  return {
      {"png", pngFile(picture), ImageFormat::Png, 0},
      {"png interlaced", pngFile(picture, PngOptions{.interlaced = true}), ImageFormat::Png, 0},
      {"png 16-bit", pngFile(picture, PngOptions{.sixteenBit = true}), ImageFormat::Png, 0},
      {"jpeg", jpegFile(picture), ImageFormat::Jpeg, 40},
      {"jpeg progressive", jpegFile(picture, JpegOptions{.progressive = true}), ImageFormat::Jpeg, 40},
      {"jpeg adobe cmyk", jpegFile(picture, JpegOptions{.color = JpegColor::Cmyk}), ImageFormat::Jpeg, 40},
      {"jpeg ycck", jpegFile(picture, JpegOptions{.color = JpegColor::Ycck}), ImageFormat::Jpeg, 40},
      {"jpeg plain cmyk", jpegFile(picture, JpegOptions{.color = JpegColor::PlainCmyk}), ImageFormat::Jpeg, 40},
      {"webp lossy", webpFile(picture, false), ImageFormat::Webp, 40},
      {"webp lossless", webpFile(picture, true), ImageFormat::Webp, 0},
      {"gif", gifFile(picture), ImageFormat::Gif, 0},
      {"gif interlaced", gifFile(picture, GifOptions{.interlaced = true}), ImageFormat::Gif, 0},
  };
}

TEST(ImageLoaderTest, decodesEveryFormatWholeWithItsColours) {
  for (const Case& c : everyFormat(quadrants(40, 30))) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sniffImageFormat(c.bytes), c.format);
    auto image = loadImage(c.bytes, kFullSize);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, c.format);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 30);
    EXPECT_EQ(image->sourceWidth, 40);
    EXPECT_EQ(image->rgba.size(), 40u * 30u * 4u);
    expectQuadrants(*image, c.tolerance);
  }
  // Grey JPEG: three equal channels, red darker than white.
  auto grey = loadImage(jpegFile(quadrants(40, 30), JpegOptions{.color = JpegColor::Gray}), kFullSize);
  ASSERT_TRUE(grey);
  const Rgba red = pixelAt(*grey, 10, 7);
  EXPECT_EQ(red[0], red[1]);
  EXPECT_EQ(red[1], red[2]);
  EXPECT_LT(red[0], pixelAt(*grey, 30, 22)[0]);
}

TEST(ImageLoaderTest, reducesToTheMaximumPixelSizeKeepingTheShape) {
  for (const Case& c : everyFormat(quadrants(400, 300))) {
    SCOPED_TRACE(c.name);
    auto image = loadImage(c.bytes, 100);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 100);
    EXPECT_EQ(image->height, 75);
    EXPECT_EQ(image->sourceWidth, 400);
    EXPECT_EQ(image->sourceHeight, 300);
    EXPECT_EQ(image->rgba.size(), 100u * 75u * 4u);
    expectQuadrants(*image, c.tolerance + 8);
  }
  struct SizeCase {
    int width, height, maxPixelSize, wantWidth, wantHeight;
  };
  const SizeCase sizes[] = {
      {300, 400, 100, 75, 100},  // taller than wide
      {40, 30, 243, 40, 30},     // never enlarged
      {40, 30, -5, 40, 30},      // negative: whole
      {1000, 3, 32, 32, 1},      // a sliver keeps a pixel
      {250, 250, 7, 7, 7},       // below a JPEG's 1/8
  };
  for (const SizeCase& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " at " + std::to_string(s.maxPixelSize));
    for (const std::string& bytes : {pngFile(quadrants(s.width, s.height)), jpegFile(quadrants(s.width, s.height))}) {
      auto image = loadImage(bytes, s.maxPixelSize);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width, s.wantWidth);
      EXPECT_EQ(image->height, s.wantHeight);
    }
  }
}

TEST(ImageLoaderTest, transparencySurvivesReductionWithoutDarkEdges) {
  const auto picture = quadrants(40, 40, /*clearTopLeft=*/true);
  for (const std::string& bytes : {pngFile(picture), gifFile(picture), webpFile(picture, true)}) {
    auto whole = loadImage(bytes, kFullSize);
    ASSERT_TRUE(whole);
    expectQuadrants(*whole, 0, true);
    // The top middle pixel of a 3 x 3 reduction is half clear, half green:
    // green at half opacity, not a darkened green.
    auto small = loadImage(bytes, 3);
    ASSERT_TRUE(small);
    const Rgba edge = pixelAt(*small, 1, 0);
    EXPECT_EQ(edge[0], 0);
    EXPECT_EQ(edge[1], 255);
    EXPECT_GT(edge[3], 60);
    EXPECT_LT(edge[3], 200);
    EXPECT_EQ(pixelAt(*small, 0, 0)[3], 0);
  }
}

TEST(ImageLoaderTest, aGifFrameSitsOnItsScreen) {
  const std::string bytes =
      gifFile(quadrants(20, 10), GifOptions{.screenWidth = 40, .screenHeight = 30, .left = 10, .top = 5});
  auto image = loadImage(bytes, kFullSize);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 40);
  EXPECT_EQ(image->height, 30);
  EXPECT_EQ(pixelAt(*image, 0, 0), testing::kClear);
  EXPECT_EQ(pixelAt(*image, 12, 6), testing::kRed);
  EXPECT_EQ(pixelAt(*image, 28, 14), testing::kWhite);
  EXPECT_EQ(pixelAt(*image, 35, 25), testing::kClear);
}

// A progressive JPEG whose last scan is repeated `extra` times.
std::string withRepeatedScans(int extra) {
  const std::string jpeg = jpegFile(quadrants(64, 64), JpegOptions{.progressive = true});
  const std::size_t lastScan = jpeg.rfind("\xFF\xDA");
  const std::size_t end = jpeg.size() - 2;
  std::string out = jpeg.substr(0, end);
  for (int i = 0; i < extra; ++i) out += jpeg.substr(lastScan, end - lastScan);
  return out + "\xFF\xD9";
}

// The signature and header of a real 1 x 1 PNG, then a text chunk that
// declares 2 GB and holds 15 bytes: 56 bytes in all.
std::string pngDeclaringAHugeChunk() {
  std::string out = pngFile(quadrants(1, 1)).substr(0, 33);
  out += std::string("\x7F\xFF\xFF\xFF", 4) + "tEXt" + std::string("Comment\0abcdefg", 15);
  return out;
}

TEST(ImageLoaderTest, decoderLimitsRefuseCostlyFiles) {
  // About ten scans is usual (these have ten of their own); the limit
  // leaves room above that.
  EXPECT_TRUE(loadImage(withRepeatedScans(kMaxJpegScans - 10), 32));
  EXPECT_FALSE(loadImage(withRepeatedScans(kMaxJpegScans - 9), 32));
  EXPECT_FALSE(loadImage(withRepeatedScans(200), 32));
  EXPECT_FALSE(loadImage(withRepeatedScans(20000), 32));

  const std::string hugeChunk = pngDeclaringAHugeChunk();
  ASSERT_EQ(hugeChunk.size(), 56u);
  const long before = peakResidentKb();
  EXPECT_FALSE(loadImage(hugeChunk, 32));
  EXPECT_LT(peakResidentKb() - before, 64 * 1024);

  // Beyond the dimension limit, even when asked small.
  EXPECT_FALSE(loadImage(pngFile(quadrants(kMaxImageDimension + 1, 1)), 32));
  EXPECT_FALSE(loadImage(jpegFile(quadrants(8, kMaxImageDimension + 1)), 32));
  EXPECT_TRUE(loadImage(pngFile(quadrants(kMaxImageDimension, 1)), 32));
}

TEST(ImageLoaderTest, largeImagesDecodeSmallInBoundedMemory) {
  if (platform::testing::kThreadSanitizer) GTEST_SKIP() << "decoding its megapixel images takes a minute under ThreadSanitizer";
  const std::string png = pngFile(quadrants(4097, 4096), PngOptions{.fast = true});
  const std::string jpeg = jpegFile(quadrants(5000, 4000));
  const long before = peakResidentKb();
  auto smallPng = loadImage(png, 243);
  auto smallJpeg = loadImage(jpeg, 243);
  // A whole 5000 x 4000 decode alone is 80 MB.
  EXPECT_LT(peakResidentKb() - before, 24 * 1024);
  ASSERT_TRUE(smallPng);
  ASSERT_TRUE(smallJpeg);
  EXPECT_EQ(smallPng->width, 243);
  EXPECT_EQ(smallPng->height, 243);
  EXPECT_EQ(smallJpeg->width, 243);
  EXPECT_EQ(smallJpeg->height, 194);
  expectQuadrants(*smallPng, 0);
  expectQuadrants(*smallJpeg, 40);
  // Whole, the PNG is over the decoded-pixel limit.
  EXPECT_FALSE(loadImage(png, kFullSize));
}

double processorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Small files of huge images (each of these costs a second or more, or tens
// of megabytes, to decode): refused from their headers at any size asked,
// in no time and no memory.
TEST(ImageLoaderTest, decompressionBombsAreRefusedBeforeTheirPixels) {
  using testing::pngBomb;
  using testing::progressiveJpegBomb;
  using testing::webpBomb;
  const int side = kMaxImageDimension;
  const int overLimit = static_cast<int>(kMaxImagePixels / 6000 + 1);  // 6000 wide
  const struct {
    const char* name;
    std::string bytes;
  } bombs[] = {
      {"png rgba", pngBomb(side, side)},
      {"png rgba 16-bit", pngBomb(side, side, PngBombOptions{.sixteenBit = true})},
      {"png grey", pngBomb(side, side, PngBombOptions{.grey = true})},
      {"png grey just over the pixel limit", pngBomb(6000, overLimit, PngBombOptions{.grey = true})},
      {"webp", webpBomb(15000, 15000)},
      {"webp just over the pixel limit", webpBomb(6000, overLimit)},
      {"gif", gifFile(testing::quadrants(1, 1), GifOptions{.screenWidth = 6000, .screenHeight = overLimit})},
      {"progressive jpeg, grey, 30 empty scans", progressiveJpegBomb(4800, 4800, 30)},
  };
  for (const auto& bomb : bombs) {
    SCOPED_TRACE(bomb.name);
    const double before = processorSeconds();
    const long peakBefore = peakResidentKb();
    EXPECT_FALSE(loadImage(bomb.bytes, 32));
    EXPECT_FALSE(loadImage(bomb.bytes, 243));
    EXPECT_FALSE(loadImage(bomb.bytes, kFullSize));
    EXPECT_LT(processorSeconds() - before, testing::processorBudget(0.2));
    EXPECT_LT(peakResidentKb() - peakBefore, 16 * 1024);
  }
}

// Small files whose cost is in what the library builds from what they
// declare: Huffman tables for every group an entropy image names, tables
// widened by a colour cache, an alpha plane kept at 4 bytes a pixel. The
// decode fails once what it really allocates would pass the decoder's
// memory, quickly and within it, and the same structures within it decode.
TEST(ImageLoaderTest, theDecoderMemoryCountsWhatTheLibrariesBuild) {
  using testing::losslessWebpBomb;
  using testing::webpWithLosslessAlpha;
  struct Case {
    const char* name;
    std::string bytes;
    bool decodes;
  };
  const Case cases[] = {
      {"65536 Huffman groups", losslessWebpBomb(1024, 1024, {.groups = 65536}), false},
      {"1024 Huffman groups", losslessWebpBomb(128, 128, {.groups = 1024}), false},
      {"800 Huffman groups", losslessWebpBomb(128, 128, {.groups = 800}), true},
      {"800 Huffman groups widened by a colour cache", losslessWebpBomb(128, 128, {.groups = 800, .colorCacheBits = 11}),
       false},
      {"a colour cache alone", losslessWebpBomb(1024, 1024, {.colorCacheBits = 11}), true},
      {"a lossless alpha plane of 2400 x 1600", webpWithLosslessAlpha(2400, 1600, {.predictor = true}), false},
      {"a lossless alpha plane of 1600 x 1200", webpWithLosslessAlpha(1600, 1200, {.predictor = true}), true},
      {"an alpha plane of 65536 Huffman groups", webpWithLosslessAlpha(1024, 1024, {.groups = 65536}), false},
  };
  const ImageTarget cover = ImageTarget::filling(153, 243);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double before = processorSeconds();
    const long peakBefore = peakResidentKb();
    EXPECT_EQ(loadImage(c.bytes, cover).has_value(), c.decodes);
    EXPECT_EQ(loadImage(c.bytes, 32).has_value(), c.decodes);
    EXPECT_LT(processorSeconds() - before, testing::processorBudget(0.4));
    // What a decode that passes holds is checked exactly below; one that
    // fails never got near what the file asked for.
    if (!c.decodes) {
      EXPECT_LT(peakResidentKb() - peakBefore, 16 * 1024);
    }
  }
}

// After its last row a PNG's compressed data is not inflated further: 1 GB
// of zeros behind a small image costs nothing, and the image shows.
TEST(ImageLoaderTest, compressedDataAfterThePngRowsIsNotInflated) {
  const std::string bytes = testing::pngBomb(6, 4, PngBombOptions{.grey = true, .trailingZeros = 1ull << 30});
  const double before = processorSeconds();
  auto image = loadImage(bytes, kFullSize);
  EXPECT_LT(processorSeconds() - before, testing::processorBudget(0.2));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->height, 4);
  EXPECT_EQ(pixelAt(*image, 5, 3), (Rgba{0, 0, 0, 255}));
}

// The same writers within the limits: real images, so the bombs above are
// refused for their size alone.
TEST(ImageLoaderTest, imagesUpToThePixelLimitDecode) {
  using testing::pngBomb;
  const std::string files[] = {
      pngBomb(300, 200),
      pngBomb(300, 200, PngBombOptions{.sixteenBit = true}),
      pngBomb(300, 200, PngBombOptions{.grey = true}),
      testing::webpBomb(300, 200),
      testing::progressiveJpegBomb(300, 200, 30),
      // Exactly at the limit.
      testing::webpBomb(6000, static_cast<int>(kMaxImagePixels / 6000)),
  };
  for (const std::string& bytes : files) {
    auto image = loadImage(bytes, 243);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, image->sourceWidth > 243 ? 243 : image->sourceWidth);
    const Rgba corner = pixelAt(*image, 0, 0);
    EXPECT_EQ(corner[0], corner[1]);
  }
}

// A progressive JPEG holds all its coefficients while it decodes: it shows
// only while they fit the decoder's memory, whatever size is asked.
TEST(ImageLoaderTest, progressiveJpegDecodesOnlyWithinTheDecoderMemory) {
  const JpegOptions progressive{.progressive = true};
  EXPECT_TRUE(loadImage(jpegFile(testing::photoLike(2000, 1500), progressive), 243));
  EXPECT_TRUE(loadImage(jpegFile(testing::photoLike(2000, 1500)), 243));
  const std::string over = jpegFile(testing::photoLike(3000, 2000), progressive);
  EXPECT_FALSE(loadImage(over, 32));
  EXPECT_FALSE(loadImage(over, 243));
  // The same size, baseline, needs no such buffer.
  EXPECT_TRUE(loadImage(jpegFile(testing::photoLike(3000, 2000)), 243));
}

// Text, profiles and unknown chunks are skipped without being kept or
// inflated: compressed text
// that inflates to 400 MB costs neither memory nor inflating.
TEST(ImageLoaderTest, pngAncillaryChunksAreNotKept) {
  const std::string png = pngFile(quadrants(40, 30));
  const std::string text = std::string("Comment\0\0", 9) + testing::zlibZeros(kMaxPngChunkBytes - 1024);
  std::string out = png.substr(0, 33);
  for (int i = 0; i < 100; ++i) out += testing::pngChunk("zTXt", text);
  out += png.substr(33);
  const long before = peakResidentKb();
  const double started = processorSeconds();
  auto image = loadImage(out, 32);
  EXPECT_LT(peakResidentKb() - before, 8 * 1024);
  EXPECT_LT(processorSeconds() - started, testing::processorBudget(0.2));
  ASSERT_TRUE(image);
  expectQuadrants(*image, 0);
}

class ImageFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("image-file-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "dir");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path write(const std::string& name, const std::string& bytes) const {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
    return root_ / name;
  }
  std::filesystem::path root_;
};

TEST_F(ImageFileTest, readsOnlyRegularFilesAndNeverFollowsLinks) {
  const std::string png = pngFile(quadrants(40, 30));
  write("cover.png", png);
  std::filesystem::create_directories(root_ / "dir" / "inner");
  write("outside.png", png);
  ASSERT_EQ(::mkfifo((root_ / "fifo.png").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", root_ / "zero.png");
  std::filesystem::create_symlink("/dev/urandom", root_ / "random.png");
  std::filesystem::create_symlink("/etc/passwd", root_ / "system.png");
  std::filesystem::create_symlink("../outside.png", root_ / "dir" / "link.png");
  std::filesystem::create_symlink("cover.png", root_ / "near.png");
  write("empty.png", "");
  write("garbage.png", "definitely not an image");
  write("nul.png", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));
  for (const auto& [name, bytes] : {std::pair{"truncated.png", png}, {"truncated.jpg", jpegFile(quadrants(64, 64))},
                                    {"truncated.webp", webpFile(quadrants(64, 64), false)},
                                    {"truncated.gif", gifFile(quadrants(64, 64))}}) {
    write(name, bytes.substr(0, bytes.size() * 2 / 3));
  }
  // Over the size cap, without writing that much: a hole after a real image.
  write("huge.png", png);
  ASSERT_EQ(::truncate((root_ / "huge.png").c_str(), static_cast<off_t>(kMaxImageFileBytes + 1)), 0);

  const std::filesystem::path refused[] = {
      root_ / "fifo.png",     root_ / "zero.png",          root_ / "random.png",     root_ / "system.png",
      root_ / "dir/link.png", root_ / "near.png",          root_ / "dir",            root_ / "missing.png",
      root_ / "empty.png",    root_ / "garbage.png",       root_ / "nul.png",        root_ / "truncated.png",
      root_ / "truncated.jpg", root_ / "truncated.webp",   root_ / "truncated.gif",  root_ / "huge.png",
      "/dev/zero",            "",
  };
  for (const auto& path : refused) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(loadImageFile(path, 32));
  }
  auto cover = loadImageFile(root_ / "cover.png", 32);
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->width, 32);
  EXPECT_EQ(cover->height, 24);
  // Bytes after the image, as many servers leave, do not matter.
  auto trailing = loadImageFile(write("trailing.png", png + "trailing bytes"), kFullSize);
  ASSERT_TRUE(trailing);
  expectQuadrants(*trailing, 0);
}

}  // namespace
}  // namespace platform

// The decode's count of its memory, and the libraries' blocks in it.
namespace platform::image {
namespace {

// Through volatile pointers, so that the compiler keeps every call.
struct Allocator {
  void* (*volatile malloc)(std::size_t) = std::malloc;
  void* (*volatile calloc)(std::size_t, std::size_t) = std::calloc;
  void* (*volatile realloc)(void*, std::size_t) = std::realloc;
  void (*volatile free)(void*) = std::free;
};

TEST(DecoderMemoryTest, countsTheBlocksOfItsThreadAndRefusesThosePastTheLimit) {
  Allocator heap;
  DecoderMemory memory(1024 * 1024);
  void* block = heap.malloc(600 * 1024);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memory.inUse(), 600u * 1024);
  EXPECT_FALSE(memory.exhausted());

  // Another thread's allocations are its own.
  std::thread([&heap] { heap.free(heap.malloc(2 * 1024 * 1024)); }).join();
  EXPECT_EQ(memory.peak(), 600u * 1024);

  EXPECT_EQ(heap.malloc(500 * 1024), nullptr);
  EXPECT_TRUE(memory.exhausted());
  EXPECT_EQ(heap.calloc(~std::size_t{0} / 2, 4), nullptr);
  // A refused growth keeps the block as it was, and counted.
  EXPECT_EQ(heap.realloc(block, 2 * 1024 * 1024), nullptr);
  EXPECT_EQ(memory.inUse(), 600u * 1024);
  block = heap.realloc(block, 800 * 1024);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memory.inUse(), 800u * 1024);
  void* zeros = heap.calloc(100, 1024);
  ASSERT_NE(zeros, nullptr);
  EXPECT_EQ(memory.inUse(), 900u * 1024);
  EXPECT_FALSE(memory.charge(200 * 1024));
  EXPECT_TRUE(memory.charge(100 * 1024));
  heap.free(zeros);
  heap.free(block);
  EXPECT_EQ(memory.inUse(), 100u * 1024);
  EXPECT_EQ(memory.peak(), 1000u * 1024);
}

TEST(DecoderMemoryTest, aBlockMadeBeforeIsNotCountedWhenFreed) {
  Allocator heap;
  void* before = heap.malloc(4096);
  DecoderMemory memory(1024 * 1024);
  void* during = heap.malloc(1024);
  heap.free(before);
  EXPECT_EQ(memory.inUse(), 1024u);
  heap.free(during);
  EXPECT_EQ(memory.inUse(), 0u);
}

// Every format's decode at the peak it was counted at: the count is what
// the library really allocates (each at least what its largest structure
// needs), it is the same each time, and one byte less fails the decode.
TEST(DecoderMemoryTest, eachLibraryDecodesWithinExactlyWhatItWasCountedAt) {
  using namespace platform::testing;
  using Decoder = std::function<std::optional<DecodedImage>(ImageByteReader&, ImageTarget, DecoderMemory&)>;
  struct Case {
    const char* name;
    std::string bytes;
    Decoder decode;
    std::uint64_t atLeast;
  };
  const Case cases[] = {
      // libwebp's pixels, 4 bytes each.
      {"lossless webp", webpFile(photoLike(512, 512), true), decodeWebp, 512 * 512 * 4},
      // libjpeg's coefficients, 2 bytes each.
      {"progressive jpeg", jpegFile(photoLike(1024, 1024), JpegOptions{.color = JpegColor::Gray, .progressive = true}),
       decodeJpeg, 1024 * 1024 * 2},
      // zlib's window.
      {"png", pngFile(photoLike(512, 512)), decodePng, 32 * 1024},
      // giflib's string tables.
      {"gif", gifFile(quadrants(40, 30)), decodeGif, 16 * 1024},
  };
  const ImageTarget cover = ImageTarget::filling(153, 243);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decodeWithin = [&](std::uint64_t limit, std::uint64_t* peak) {
      auto in = ImageByteReader::fromMemory(c.bytes);
      DecoderMemory memory(limit);
      const bool decoded = c.decode(in, cover, memory).has_value() && !memory.exhausted();
      *peak = memory.peak();
      return decoded;
    };
    std::uint64_t peak = 0;
    ASSERT_TRUE(decodeWithin(kMaxDecoderMemory, &peak));
    EXPECT_GE(peak, c.atLeast);
    std::uint64_t again = 0;
    EXPECT_TRUE(decodeWithin(peak, &again));
    EXPECT_EQ(again, peak);
    EXPECT_FALSE(decodeWithin(peak - 1, &again));
  }
}

}  // namespace
}  // namespace platform::image
