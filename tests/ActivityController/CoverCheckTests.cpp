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

extern char** environ;

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

// The extension's lock screen for a countdown whose cover is `name`: true
// when it draws that file, false when it draws its logo.
bool extensionShowsCover(const std::string& name) {
  const fs::path root = platform::Sandbox::root();
  const fs::path in = root / "content-state.json", out = root / "tree.json";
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
  const std::string rootText = root.string();
  const char* argv[] = {"Tickerlet", "--sandbox", rootText.c_str(), "--surface", "lockScreen", "--now", "1700000000000", nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, TICKERLET_PROGRAM, &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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

TEST(CoverCheckTest, theCheckPassesExactlyTheFilesTheExtensionShows) {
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
      {"p420.jpg", jpegFile(photoLike(2448, 1600), progressive), true},
      {"p420-over.jpg", jpegFile(photoLike(2456, 1600), progressive), false},
      {"p444.jpg", jpegFile(photoLike(1008, 2000), progressive444), true},
      {"p444-over.jpg", jpegFile(photoLike(1016, 2000), progressive444), false},
      // Once judged at a thumbnail's size, shown by nobody.
      {"p444-tall.jpg", jpegFile(photoLike(920, 1896), progressive444), true},
      // Lossless WebP: decoded whole before it is scaled.
      {"lossless.webp", webpFile(photoLike(1632, 1600), true), true},
      {"lossless-over.webp", webpFile(photoLike(1640, 1600), true), false},
      // The pixel count, whatever the size asked.
      {"at-pixel-limit.png", pngBomb(pixelLimitWidth, pixelLimitHeight, PngBombOptions{.grey = true}), true},
      {"over-pixel-limit.png", pngBomb(pixelLimitWidth, pixelLimitHeight + 1, PngBombOptions{.grey = true}), false},
      // A strip whose fill would be larger than the decoder's memory.
      {"strip.png", pngBomb(16384, 150, PngBombOptions{.grey = true}), true},
      {"strip-over.png", pngBomb(16384, 200, PngBombOptions{.grey = true}), false},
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
    EXPECT_EQ(checked, extensionShowsCover(c.name));
    EXPECT_EQ(checked, c.shows);
    fs::remove(file);
  }
}

}  // namespace
}  // namespace tessaly
