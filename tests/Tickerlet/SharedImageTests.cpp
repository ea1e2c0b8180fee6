/*
 * Exercises SharedImage, which turns a cover name into either a decoded file Image from the app
 * group container or the logo asset, and the image decoder beneath it. Each fixture test writes
 * files into the temporary sandbox from SandboxTest and renders cover() with a 51 by 81 frame and
 * radius 12. It then uses showsLogo to tell whether the fallback appeared. The cases cover linked
 * folders, special files, odd names, corrupt and oversized inputs, the pixel size a cover decodes
 * to, and the modifiers that cover and logo share. The last two tests call the decoder directly.
 */
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Tickerlet/SharedImage.h"
#include "Tickerlet/TessalyLogo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/image/ImageLoader.h"
#include "platform/testing/ImageBombs.h"
#include "platform/testing/ImageWriters.h"
#include "platform/testing/PlantedFiles.h"

namespace tickerlet {
namespace {

using namespace platform::view;
using fixtures::jpegBytes;
using fixtures::pngBytes;
namespace fs = std::filesystem;

class SharedImageTest : public fixtures::SandboxTest {
protected:
  // Uses the same 51 by 81 frame and radius 12 that the lock-screen tests expect for the cover.
  static View cover(const std::string& name) { return SharedImage{name, 51, 81, 12}.body(); }
  // Only an asset image with the logo's name counts as the fallback; a file image or any other
  // view counts as a cover.
  static bool showsLogo(const View& view) {
    const Image* image = view.as<Image>();
    return image != nullptr && image->source == Image::Source::Asset && image->assetName == kLogoAssetName;
  }
};

TEST_F(SharedImageTest, decodedCoverFromTheContainerRoot) {
  writeCover("tide.png", pngBytes(30, 45));
  writeCover("tide.jpg", jpegBytes(64, 96));
  const View png = cover("tide.png");
  ASSERT_TRUE(png.as<Image>());
  EXPECT_EQ(png.as<Image>()->source, Image::Source::File);
  EXPECT_EQ(png.as<Image>()->filePath, container() / "tide.png");
  EXPECT_EQ(png.as<Image>()->pixelWidth, 30);
  EXPECT_EQ(png.as<Image>()->pixelHeight, 45);
  EXPECT_EQ(cover("tide.jpg").as<Image>()->pixelWidth, 64);
}

// The extension reads a cover only from the sandbox itself: with the
// container, or the folder of the containers, a link to a folder outside
// (however it got there, before or after the app's launch), the logo shows
// and the folder outside stays as it was.
TEST_F(SharedImageTest, aCoverIsNeverReadThroughALinkedFolder) {
  // Copies of the cover sit both directly in the outside folder and under a folder named like the
  // app group, so either linked folder would lead to a decodable file.
  const std::string cover = "tide.png";
  const fs::path outside = root_ / "outside";
  ASSERT_TRUE(platform::FileManager::writeAtomically(outside / cover, pngBytes(30, 45)));
  ASSERT_TRUE(platform::FileManager::writeAtomically(outside / kAppGroupIdentifier / cover, pngBytes(30, 45)));
  writeCover(cover, pngBytes(30, 45));
  // Confirms the cover shows before any link is planted, so a later logo comes from the link
  // alone.
  ASSERT_FALSE(showsLogo(this->cover(cover)));
  // Snapshot of the outside tree, compared after each case to show nothing there was written or
  // removed.
  const auto before = platform::testing::treeOf(outside);
  struct Case {
    const char* name;
    fs::path linked;
  };
  const Case cases[] = {
      {"the container", container()},
      {"the folder of the containers", container().parent_path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The real folder is moved aside and a link to outside takes its place; both are reverted at
    // the end so the next case starts from real folders.
    fs::rename(c.linked, c.linked.string() + "-moved");
    platform::testing::plantLink(c.linked, outside);
    EXPECT_TRUE(showsLogo(this->cover(cover)));
    EXPECT_EQ(platform::testing::treeOf(outside), before);
    fs::remove(c.linked);
    fs::rename(c.linked.string() + "-moved", c.linked);
  }
}

TEST_F(SharedImageTest, anyFailureShowsTheLogo) {
  writeCover("garbage.png", "definitely not an image");
  std::string truncated = pngBytes(40, 40);
  truncated.resize(truncated.size() / 2);
  writeCover("truncated.png", truncated);
  std::string cutJpeg = jpegBytes(64, 64);
  cutJpeg.resize(cutJpeg.size() - 10);  // inside the image data
  writeCover("truncated.jpg", cutJpeg);
  writeCover("real.png", pngBytes(4, 4));
  std::filesystem::create_directories(container() / "sub");
  writeCover("sub/inner.png", pngBytes(4, 4));
  std::filesystem::create_directories(root_ / "outside");
  ASSERT_TRUE(platform::FileManager::writeAtomically(root_ / "outside" / "x.png", pngBytes(4, 4)));

  // Covers the empty name, a missing file, undecodable and truncated data, a file in a subfolder,
  // a parent-relative path, dot names, a URL and a directory. sub/inner.png exists and decodes,
  // yet the logo shows, so only names at the container root are read.
  for (const char* name : {"", "missing.png", "garbage.png", "truncated.png", "truncated.jpg", "sub/inner.png", "../../outside/x.png",
                           ".", "..", "https://cdn.example/covers/real.png", "sub"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(showsLogo(cover(name)));
  }
  EXPECT_FALSE(showsLogo(cover("real.png")));
  // 13 characters with an embedded NUL: the part before it names a real cover, yet the whole name
  // shows the logo.
  EXPECT_TRUE(showsLogo(cover(std::string("real.png\0.jpg", 13))));
}

TEST_F(SharedImageTest, onlyARegularFileInTheContainerIsRead) {
  const std::string png = pngBytes(4, 4);
  writeCover("real.png", png);
  ASSERT_TRUE(platform::FileManager::writeAtomically(root_ / "outside.png", png));
  // A fifo, links to devices, to a system file, out of the container and to a real cover inside
  // it, a directory and an empty file all show the logo. Even the in-container alias is refused.
  ASSERT_EQ(::mkfifo((container() / "fifo.png").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", container() / "zero.png");
  std::filesystem::create_symlink("/dev/urandom", container() / "random.png");
  std::filesystem::create_symlink("/etc/passwd", container() / "system.png");
  std::filesystem::create_symlink("../outside.png", container() / "outside.png");
  std::filesystem::create_symlink("real.png", container() / "alias.png");
  std::filesystem::create_directories(container() / "folder.png");
  writeCover("empty.png", "");
  for (const char* name : {"fifo.png", "zero.png", "random.png", "system.png", "outside.png", "alias.png", "folder.png",
                           "empty.png", "../outside.png"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(showsLogo(cover(name)));
  }
  EXPECT_FALSE(showsLogo(cover("real.png")));
}

TEST_F(SharedImageTest, aCoverIsDecodedToFillItsFrameSharp) {
  using namespace platform::testing;
  using platform::ImageTarget;
  // 51 x 81 points at three pixels a point, filled.
  EXPECT_EQ(coverPixelSize(51, 81), ImageTarget::filling(153, 243));
  // Sizes are clamped to at least one pixel, a NaN side becomes 1, and a huge side is capped at
  // kMaxImageDimension.
  EXPECT_EQ(coverPixelSize(0, 0), ImageTarget::filling(1, 1));
  EXPECT_EQ(coverPixelSize(std::nan(""), 81), ImageTarget::filling(1, 243));
  EXPECT_EQ(coverPixelSize(1e300, 81), ImageTarget::filling(platform::kMaxImageDimension, 243));

  // Each decoded no smaller than the frame on either side and no larger
  // than that needs (JPEG's scale steps are reduced the rest of the way).
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
  };
  // Each source keeps its aspect ratio and is scaled until it covers both sides, then rounded.
  // Wide 3000 by 2000 scales by 243/2000 to 364.5, shown as 365 by 243. Tall 952 by 1832 scales by
  // 153/952 to 153 by 294.4, shown as 294. Sources already smaller than the frame, such as the 60
  // by 90 GIF, keep their size.
  const Case cases[] = {
      {"wide.jpg", jpegFile(photoLike(3000, 2000)), 365, 243},
      {"tall.jpg", jpegFile(photoLike(952, 1832), JpegOptions{.progressive = true, .fullChroma = true}), 153, 294},
      {"big.jpg", jpegFile(quadrants(5000, 4000)), 304, 243},
      {"panorama.jpg", jpegFile(photoLike(3000, 500)), 1458, 243},
      {"big.png", pngFile(quadrants(4097, 4096), PngOptions{.fast = true}), 243, 243},
      {"narrow.png", pngFile(photoLike(500, 3000), PngOptions{.fast = true}), 153, 918},
      {"interlaced.png", pngFile(photoLike(1200, 900), PngOptions{.interlaced = true, .fast = true}), 324, 243},
      {"cmyk.jpg", jpegFile(quadrants(600, 900), JpegOptions{.color = JpegColor::Cmyk}), 162, 243},
      {"ycck.jpg", jpegFile(quadrants(60, 90), JpegOptions{.color = JpegColor::Ycck}), 60, 90},
      {"cover.webp", webpFile(quadrants(300, 450), false), 162, 243},
      {"wide.webp", webpFile(photoLike(900, 300), false), 729, 243},
      {"cover.gif", gifFile(quadrants(60, 90)), 60, 90},
      {"big.gif", gifFile(quadrants(600, 600)), 243, 243},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeCover(c.name, c.bytes);
    const View view = cover(c.name);
    ASSERT_FALSE(showsLogo(view));
    EXPECT_EQ(view.as<Image>()->pixelWidth, c.width);
    EXPECT_EQ(view.as<Image>()->pixelHeight, c.height);
  }
}

// Files that would cost the extension tens of megabytes or seconds: the
// logo, like any file that does not decode.
TEST_F(SharedImageTest, aCoverOverTheDecoderLimitsShowsTheLogo) {
  using namespace platform::testing;
  // Each of these sits past a decoder limit and falls back like an undecodable file.
  const JpegOptions progressive{.progressive = true};
  writeCover("progressive.jpg", jpegFile(photoLike(3000, 2000), progressive));
  writeCover("bomb.png", pngBomb(16384, 16384, PngBombOptions{.sixteenBit = true}));
  writeCover("bomb.webp", webpBomb(15000, 15000));
  writeCover("scans.jpg", progressiveJpegBomb(4800, 4800, 30));
  // 295 KB that would make libwebp build 65536 Huffman groups' tables.
  writeCover("groups.webp", losslessWebpBomb(1024, 1024, {.groups = 65536}));
  writeCover("alpha.webp", webpWithLosslessAlpha(2400, 1600, {.predictor = true}));
  for (const char* name : {"progressive.jpg", "bomb.png", "bomb.webp", "scans.jpg", "groups.webp", "alpha.webp"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(showsLogo(cover(name)));
  }
  // A progressive cover of a usual size still shows.
  writeCover("usual.jpg", jpegFile(photoLike(1600, 1200), progressive));
  EXPECT_FALSE(showsLogo(cover("usual.jpg")));
}

// The decoder's memory is set so that the extension stays within 20 MB:
// the largest progressive and lossless covers that show, and the next size
// up, which shows the logo.
TEST_F(SharedImageTest, theLargestCoversWithinTheDecoderMemoryShow) {
  using namespace platform::testing;
  struct Case {
    const char* name;
    std::string bytes;
    bool shows;
  };
  // Each pair raises the width by 8 pixels at the same height, so the limit lies between them.
  const Case cases[] = {
      {"p420.jpg", jpegFile(photoLike(2496, 1600), JpegOptions{.progressive = true}), true},
      {"p420-over.jpg", jpegFile(photoLike(2504, 1600), JpegOptions{.progressive = true}), false},
      {"p444.jpg", jpegFile(photoLike(1016, 2000), JpegOptions{.progressive = true, .fullChroma = true}), true},
      {"p444-over.jpg", jpegFile(photoLike(1024, 2000), JpegOptions{.progressive = true, .fullChroma = true}), false},
      {"lossless.webp", webpFile(photoLike(1656, 1600), true), true},
      {"lossless-over.webp", webpFile(photoLike(1664, 1600), true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeCover(c.name, c.bytes);
    // shows true means the cover, not the logo, is displayed.
    EXPECT_EQ(showsLogo(cover(c.name)), !c.shows);
  }
}

TEST_F(SharedImageTest, withoutTheContainerEvenAPresentFileShowsTheLogo) {
  writeCover("real.png", pngBytes(4, 4));
  // Covers in the framework's other app group are not seen.
  const auto other = platform::Sandbox::appGroupContainer("group.com.quorra.app.tessalytv");
  std::filesystem::create_directories(other);
  // The file is moved into the other group's container and this container is deleted. The logo
  // shows, so lookup goes only through kAppGroupIdentifier.
  std::filesystem::rename(container() / "real.png", other / "real.png");
  std::filesystem::remove_all(container());
  EXPECT_TRUE(showsLogo(cover("real.png")));
}

TEST_F(SharedImageTest, coverAndLogoAreSizedAndClippedAlike) {
  writeCover("real.png", pngBytes(4, 4));
  for (const char* name : {"real.png", "missing.png"}) {
    SCOPED_TRACE(name);
    // The file image and the logo fallback carry identical modifiers, so the frame and clipping
    // are the same whether or not the cover loads.
    EXPECT_EQ(cover(name).modifiers,
              (std::vector<Modifier>{Resizable{EdgeInsets{}, ResizingMode::Stretch},
                                     AspectRatio{std::nullopt, ContentMode::Fill},
                                     Frame{51, 81, Alignment::Center},
                                     ClipShape{RoundedRectangle{12, RoundedCornerStyle::Continuous}}}));
  }
}

// loadImage picks the format from the leading bytes and returns four bytes a pixel, e.g. 3 by 2
// gives 24 bytes.
TEST(ImageDecoderTest, decodesPngAndJpegBySignatureAndRefusesTheRest) {
  auto png = platform::loadImage(pngBytes(3, 2), platform::kFullSize);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->format, platform::ImageFormat::Png);
  EXPECT_EQ(png->rgba.size(), 3u * 2u * 4u);
  auto jpeg = platform::loadImage(jpegBytes(17, 9), platform::kFullSize);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->format, platform::ImageFormat::Jpeg);
  EXPECT_EQ(jpeg->width, 17);
  EXPECT_EQ(jpeg->rgba.size(), 17u * 9u * 4u);

  // A file lacking only its end marker still decodes.
  const std::string wholeJpeg = jpegBytes(16, 16);
  // Dropping the last two bytes removes only the end marker.
  EXPECT_TRUE(platform::loadImage(wholeJpeg.substr(0, wholeJpeg.size() - 2), platform::kFullSize));

  std::string badJpeg = jpegBytes(8, 8).substr(0, 20);
  // Empty input, a bare GIF header, a JPEG cut at 20 bytes and a lone PNG signature all fail.
  for (const std::string& bytes : {std::string(), std::string("GIF89a"), badJpeg, std::string("\x89PNG\r\n\x1a\n", 8)}) {
    EXPECT_FALSE(platform::loadImage(bytes, platform::kFullSize));
  }
}

TEST(ImageDecoderTest, theExtensionLogoAssetIsASmallPicture) {
  // TICKERLET_ASSET_DIR is supplied by the build; the logo must decode and be at most 64 pixels
  // wide.
  auto logo = platform::loadImageFile(std::filesystem::path(TICKERLET_ASSET_DIR) / "tessaly_logo.png", platform::kFullSize);
  ASSERT_TRUE(logo);
  EXPECT_LE(logo->width, 64);
  EXPECT_GT(logo->height, 0);
}

}  // namespace
}  // namespace tickerlet
