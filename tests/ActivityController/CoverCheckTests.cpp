// The framework's cover check against the extension itself: for files
// around every limit of the image loader, the check passes exactly when the
// Tickerlet program, run over the same container, draws the cover rather
// than its logo.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ActivityController/AppGroup.h"
#include "ActivityController/CoverStore.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/image/ImageLoader.h"
#include "platform/testing/ImageBombs.h"
#include "platform/testing/ImageWriters.h"
#include "platform/testing/Instrumentation.h"

extern char** environ;

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

// The extension's lock screen for a countdown whose cover is `name`: true
// when it draws that file, false when it draws its logo. `peakKb`: the
// program's peak resident memory, measured by /usr/bin/time (a child
// spawned straight from this large process would count this one's pages in
// its own peak).
bool extensionShowsCover(const std::string& name, long* peakKb) {
  const fs::path root = platform::Sandbox::root();
  const fs::path in = root / "content-state.json", out = root / "tree.json", report = root / "peak-rss";
  const auto state = platform::Json{
      {"type", "countdown"},
      {"series", {{"title", "T"}, {"cover", name}, {"nextReleaseTs", 1'700'005'400'000}, {"episodeId", 1}, {"seriesId", "s"}}},
      {"translation",
       {{"chapter_id", "c"}, {"next_chapter_in", "n"}, {"unlocked", "u"}, {"unlocks_in", "i"}, {"next_chapter", "x"},
        {"read", "r"}}}};
  std::ofstream(in) << platform::Json{{"data", state.dump()}}.dump();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string rootText = root.string(), reportText = report.string();
  const char* argv[] = {"/usr/bin/time", "-f", "%M", "-o", reportText.c_str(), TICKERLET_PROGRAM, "--sandbox",
                        rootText.c_str(), "--surface", "lockScreen", "--now", "1700000000000", nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  *peakKb = -1;
  std::ifstream(report) >> *peakKb;
  std::stringstream tree;
  tree << std::ifstream(out).rdbuf();
  return tree.str().find("\"file\":\"" + name + "\"") != std::string::npos;
}

// A small PNG followed by bytes that are never read, to make a file of
// `size` bytes.
std::string paddedPng(std::uint64_t size) {
  std::string bytes = pngFile(quadrants(40, 60));
  bytes.resize(static_cast<std::size_t>(size), '\0');
  return bytes;
}

// A PNG whose every IDAT chunk holds `bytes` bytes of the compressed data.
std::string rechunkedPng(const std::string& png, std::size_t bytes) {
  std::string data;
  std::string out = png.substr(0, 33);  // signature and header
  for (std::size_t at = 33; at + 12 <= png.size();) {
    const std::size_t length = static_cast<std::size_t>(static_cast<std::uint8_t>(png[at])) << 24 |
                               static_cast<std::size_t>(static_cast<std::uint8_t>(png[at + 1])) << 16 |
                               static_cast<std::size_t>(static_cast<std::uint8_t>(png[at + 2])) << 8 |
                               static_cast<std::uint8_t>(png[at + 3]);
    if (png.compare(at + 4, 4, "IDAT") == 0) data += png.substr(at + 8, length);
    at += 12 + length;
  }
  for (std::size_t at = 0; at < data.size(); at += bytes) out += pngChunk("IDAT", data.substr(at, bytes));
  return out + pngChunk("IEND", {});
}

// `chunks` chunks of `type` after the header, each inflating to 4 MB.
std::string pngWithCompressedChunks(const std::string& png, const char* type, int chunks) {
  const std::string data = std::string("name\0\0", 6) + zlibZeros(4u * 1024 * 1024);
  std::string out = png.substr(0, 33);
  for (int i = 0; i < chunks; ++i) out += pngChunk(type, data);
  return out + png.substr(33);
}

// The GIF's frame repeated, `frames` times in all.
std::string gifWithFrames(const std::string& gif, int frames) {
  const auto flags = static_cast<std::uint8_t>(gif[10]);
  const std::size_t first = 13 + ((flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0);
  const std::string frame = gif.substr(first, gif.size() - 1 - first);
  std::string out = gif.substr(0, first);
  for (int i = 0; i < frames; ++i) out += frame;
  return out + ";";
}

TEST(CoverCheckTest, theCheckPassesExactlyTheFilesTheExtensionShows) {
  if (platform::testing::kThreadSanitizer) GTEST_SKIP() << "decoding its megapixel images takes a minute under ThreadSanitizer";
  const JpegOptions progressive{.progressive = true};
  const JpegOptions progressive444{.progressive = true, .fullChroma = true};
  const int pixelLimitWidth = 6000;
  const int pixelLimitHeight = static_cast<int>(platform::kMaxImagePixels / pixelLimitWidth);
  struct Case {
    const char* name;
    std::string bytes;
    bool shows;
  };
  const Case cases[] = {
      // Progressive JPEG: every coefficient is held while it decodes.
      {"p420.jpg", jpegFile(photoLike(2496, 1600), progressive), true},
      {"p420-over.jpg", jpegFile(photoLike(2504, 1600), progressive), false},
      {"p444.jpg", jpegFile(photoLike(1016, 2000), progressive444), true},
      {"p444-over.jpg", jpegFile(photoLike(1024, 2000), progressive444), false},
      // Once judged at a thumbnail's size, shown by nobody.
      {"p444-tall.jpg", jpegFile(photoLike(920, 1896), progressive444), true},
      // Lossless WebP: decoded whole before it is scaled.
      {"lossless.webp", webpFile(photoLike(1656, 1600), true), true},
      {"lossless-over.webp", webpFile(photoLike(1664, 1600), true), false},
      // What the libraries build from what a file declares: Huffman tables
      // for every group an entropy image names (a colour cache widens
      // them), a lossless alpha plane kept at 4 bytes a pixel.
      {"groups.webp", losslessWebpBomb(1024, 1024, {.groups = 65536}), false},
      {"groups-within.webp", losslessWebpBomb(128, 128, {.groups = 800}), true},
      {"groups-cache.webp", losslessWebpBomb(128, 128, {.groups = 800, .colorCacheBits = 11}), false},
      {"alpha.webp", webpWithLosslessAlpha(2400, 1600, {.predictor = true}), false},
      {"alpha-within.webp", webpWithLosslessAlpha(1600, 1200, {.predictor = true}), true},
      {"alpha-groups.webp", webpWithLosslessAlpha(1024, 1024, {.groups = 65536}), false},
      // Scans of a progressive JPEG, each over every coefficient.
      {"scans.jpg", progressiveJpegBomb(2448, 2448, platform::kMaxJpegScans), true},
      {"scans-over.jpg", progressiveJpegBomb(2448, 2448, platform::kMaxJpegScans + 1), false},
      {"scans-many.jpg", progressiveJpegBomb(2000, 2000, 20000), false},
      // Chunks and frames that are skipped, never kept or inflated.
      {"iccp.png", pngWithCompressedChunks(pngFile(quadrants(40, 60)), "iCCP", 50), true},
      {"ztxt.png", pngWithCompressedChunks(pngFile(quadrants(40, 60)), "zTXt", 50), true},
      {"idat.png", rechunkedPng(pngFile(photoLike(600, 400)), 1), true},
      {"frames.gif", gifWithFrames(gifFile(photoLike(600, 400), GifOptions{.fullPalette = true}), 200), true},
      // The pixel count, whatever the size asked.
      {"at-pixel-limit.png", pngBomb(pixelLimitWidth, pixelLimitHeight, PngBombOptions{.grey = true}), true},
      {"over-pixel-limit.png", pngBomb(pixelLimitWidth, pixelLimitHeight + 1, PngBombOptions{.grey = true}), false},
      // A strip whose fill would be larger than the decoder's memory.
      {"strip.png", pngBomb(16384, 188, PngBombOptions{.grey = true}), true},
      {"strip-over.png", pngBomb(16384, 189, PngBombOptions{.grey = true}), false},
      // The file size.
      {"at-file-limit.png", paddedPng(platform::kMaxImageFileBytes), true},
      {"over-file-limit.png", paddedPng(platform::kMaxImageFileBytes + 1), false},
  };
  const fs::path container = platform::Sandbox::appGroupContainer(appGroupIdentifier());
  fs::create_directories(container);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = container / c.name;
    ASSERT_TRUE(platform::FileManager::writeAtomically(file, c.bytes));
    const bool checked = CoverStore::isDecodableImage(file);
    long peakKb = 0;
    EXPECT_EQ(checked, extensionShowsCover(c.name, &peakKb));
    EXPECT_EQ(checked, c.shows);
#ifndef TESSALY_INSTRUMENTED
    // About 5 MB without a cover, and at most the decoder's memory more.
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 20 * 1024);
#endif
    fs::remove(file);
  }
}

}  // namespace
}  // namespace tessaly
