// Seeds of the image target too large for the repository: a decompression
// bomb of each format (and files that make libwebp build large tables), written into the folder given (scripts/fuzz.sh).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "platform/testing/ImageBombs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  using namespace platform::testing;
  const std::pair<const char*, std::string> seeds[] = {
      {"bomb-16384-rgba.png", pngBomb(16384, 16384)},
      {"bomb-16384-rgba-16bit.png", pngBomb(16384, 16384, PngBombOptions{.sixteenBit = true})},
      {"bomb-16384-grey.png", pngBomb(16384, 16384, PngBombOptions{.grey = true})},
      {"bomb-15000.webp", webpBomb(15000, 15000)},
      {"bomb-4800-grey-30-scans.jpg", progressiveJpegBomb(4800, 4800, 30)},
      {"bomb-65536-groups.webp", losslessWebpBomb(1024, 1024, {.groups = 65536})},
      {"bomb-800-groups-cache.webp", losslessWebpBomb(128, 128, {.groups = 800, .colorCacheBits = 11})},
      {"bomb-lossless-alpha.webp", webpWithLosslessAlpha(2400, 1600, {.predictor = true})},
  };
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(std::filesystem::path(argv[1]) / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], name);
      return 1;
    }
  }
  return 0;
}
