/*
 * Tests of the foundation layer: URL parsing with the encoding of invalid characters off and on,
 * FileManager reads and removals inside a per-test sandbox, UserDefaults over a planted defaults
 * file, and log listeners across sinks. Files are made under testing::TestEnvironment's sandbox,
 * and planted kinds come from testing::kPlantedFiles. Each URL test sets the encoding mode itself
 * before parsing, so neither depends on the order in which they run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/log/LogSink.h"
#include "platform/testing/PlantedFiles.h"
#include "platform/testing/TestEnvironment.h"

namespace platform {
namespace {

TEST(URLTest, parsesOnlyWholeValidTextAndNamesTheLastComponent) {
  struct Case {
    std::string text;
    bool parses;
    std::string scheme, lastComponent;
  };
  const Case cases[] = {
      {"https://cdn.example.com/covers/tide%20keeper.png?size=2", true, "https", "tide keeper.png"},
      {"tessaly://series/42/read", true, "tessaly", "read"},
      {"HTTP://example.com/", true, "http", "/"},
      {"https://example.com", true, "https", ""},
      {"cover.png", true, "", "cover.png"},
      // Split into segments first, then decoded.
      {"https://example.com/a/x%2Fb.png", true, "https", "x/b.png"},
      {"https://example.com/a/b%2F/", true, "https", "b/"},
      {"", false, "", ""},
      {"http://exa mple.com/a", false, "", ""},
      {"https://example.com/a\u00b5", false, "", ""},
      {std::string("tessaly://x\0junk", 16), false, "", ""},
  };
  // Turned off here because the next test turns it on.
  URL::setEncodesInvalidCharacters(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = URL::parse(c.text);
    ASSERT_EQ(url.has_value(), c.parses);
    if (!url) continue;
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->lastPathComponent(), c.lastComponent);
    EXPECT_EQ(url->absoluteString(), c.text);
  }
}

// As from iOS 17: what no URL may hold is encoded after the host; a URL as
// it stands, a host and a '%' are never touched.
TEST(URLTest, fromIOS17InvalidCharactersAreEncodedAfterTheHost) {
  struct Case {
    std::string text;
    // This is the expected absoluteString. The last component is expected decoded: "My%20Book.png"
    // yields "My Book.png".
    std::optional<std::string> encoded;  // none: does not parse
    std::string lastComponent;
  };
  const Case cases[] = {
      {"https://host/covers/My Book.png", "https://host/covers/My%20Book.png", "My Book.png"},
      {"https://host/\u00e9t\u00e9.png?q=a b#x y", "https://host/%C3%A9t%C3%A9.png?q=a%20b#x%20y", "\u00e9t\u00e9.png"},
      {"https://host/a{b}|c^d`e\"f<g>[h]\\i.png", "https://host/a%7Bb%7D%7Cc%5Ed%60e%22f%3Cg%3E%5Bh%5D%5Ci.png",
       "a{b}|c^d`e\"f<g>[h]\\i.png"},
      {"https://host/a.png#one#two", "https://host/a.png#one%23two", "a.png"},
      {"https://host/tab\there.png", "https://host/tab%09here.png", "tab\there.png"},
      {"covers/My Book.png", "covers/My%20Book.png", "My Book.png"},
      {"tessaly:series/a b", "tessaly:series/a%20b", "a b"},
      {"https://host/covers/ok%20already.png", "https://host/covers/ok%20already.png", "ok already.png"},
      {"http://exa mple.com/a", std::nullopt, ""},
      {"https://h\u00f6st.example/a.png", std::nullopt, ""},
      {"https://host/50% off.png", std::nullopt, ""},
  };
  // In this mode, "50% off" is still refused, because a '%' is never encoded and "% o" is not an
  // escape. A host holding a space or a non-ASCII letter is refused too.
  URL::setEncodesInvalidCharacters(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = URL::parse(c.text);
    ASSERT_EQ(url.has_value(), c.encoded.has_value());
    if (!url) continue;
    EXPECT_EQ(url->absoluteString(), *c.encoded);
    EXPECT_EQ(url->lastPathComponent(), c.lastComponent);
  }
}

TEST(ReadFileTest, readsOnlyARegularFileUpToTheCapAndNeverWaits) {
  testing::TestEnvironment env;
  const auto dir = env.sandbox() / "files";
  std::filesystem::create_directories(dir / "folder");
  FileManager::writeAtomically(dir / "plain", "bytes");
  FileManager::writeAtomically(dir / "empty", "");
  FileManager::writeAtomically(dir / "at-cap", "");
  // resize_file extends the file to exactly kMaxReadFileBytes without writing the bytes. The next
  // read returns all of them, so a file exactly at the cap is read whole.
  std::filesystem::resize_file(dir / "at-cap", kMaxReadFileBytes);
  EXPECT_EQ(FileManager::readFile(dir / "plain"), "bytes");
  EXPECT_EQ(FileManager::readFile(dir / "empty"), "");
  EXPECT_EQ(FileManager::readFile(dir / "at-cap").value_or("").size(), kMaxReadFileBytes);

  // These are refused: a directory, a missing path, a device, and one file of every planted kind.
  std::vector<std::filesystem::path> refused = {dir / "folder", dir / "missing", "/dev/zero"};
  for (const auto& planted : testing::kPlantedFiles) {
    refused.push_back(dir / planted.name);
    // Each planted file holds "bytes", so any read that went through it would return a value
    // rather than nullopt.
    testing::plant(planted.kind, refused.back(), "bytes");
  }
  // If release.released() turns true, a read waited for a writer on the planted "Fifo", which is
  // what the final check forbids.
  const testing::FifoRelease release({dir / "Fifo"});
  for (const auto& path : refused) EXPECT_EQ(FileManager::readFile(path), std::nullopt) << path;
  EXPECT_FALSE(release.released()) << "a read waited for a writer";
}

TEST(RemoveFileTest, removesARegularFileAndNeverAFolderOrALink) {
  testing::TestEnvironment env;
  const auto dir = env.sandbox() / "files";
  FileManager::writeAtomically(dir / "plain", "bytes");
  FileManager::writeAtomically(dir / "folder" / "inside", "kept");
  std::filesystem::create_symlink(dir / "plain", dir / "link");
  std::filesystem::create_symlink(dir / "folder", dir / "folder-link");
  // The links are refused while "plain" still exists, so "link" points at a real regular file and
  // must still not be removed.
  for (const char* name : {"folder", "link", "folder-link", "missing"}) EXPECT_FALSE(FileManager::removeFile(dir / name)) << name;
  EXPECT_EQ(FileManager::readFile(dir / "folder" / "inside"), "kept");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_TRUE(FileManager::removeFile(dir / "plain"));
  // symlink_status checks the path itself without following it, so this confirms "plain" is gone.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "plain")));
}

// One process per case: the defaults file is read once, at first use.
class PlantedDefaultsTest : public ::testing::TestWithParam<testing::PlantedCase> {
protected:
  // As a fixture member, the environment lives through the whole test, which keeps
  // Sandbox::userDefaultsFile inside it.
  testing::TestEnvironment env_;
};

TEST_P(PlantedDefaultsTest, countsAsNoDefaultsAndIsReplacedByTheNextWrite) {
  const auto file = Sandbox::userDefaultsFile();
  testing::plant(GetParam().kind, file, R"({"theme":"planted"})");
  {
    // The release is scoped so that it ends before the write below replaces the planted file.
    const testing::FifoRelease release({file});
    // The planted file holds a "theme", yet no value is read from it.
    EXPECT_EQ(UserDefaults::standard().object("theme"), std::nullopt);
    EXPECT_FALSE(release.released()) << "the first read waited for a writer";
  }
  ASSERT_EQ(UserDefaults::standard().set("theme", "dark"), std::nullopt);
  // Whatever kind of file was planted, the write leaves a readable file holding only the new
  // object.
  EXPECT_EQ(FileManager::readFile(file), R"({"theme":"dark"})");
}

// Each instance is named after its planted kind's name.
INSTANTIATE_TEST_SUITE_P(ReadFileTest, PlantedDefaultsTest, ::testing::ValuesIn(testing::kPlantedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogSinkTest, listenersSeeOneOrderAcrossSinksAndMayWriteThemselves) {
  std::vector<std::string> seen;
  // The listener gets each line with its sink's kind. The handle in `all` keeps it registered
  // until cancel.
  auto all = LogSink::addGlobalListener([&](LogSinkKind kind, const std::string& line) {
    seen.push_back(std::string(logSinkName(kind)) + ":" + line);
    if (line == "first") debugLog("from listener");
  });
  systemLog("first");
  standardOutput("second");
  // The line the listener writes to the debug sink arrives right after "first" and before
  // "second", so all sinks share one order.
  EXPECT_EQ(seen, (std::vector<std::string>{"system:first", "debug:from listener", "stdout:second"}));
  // The nested write also reached the debug sink itself, not only the listeners.
  EXPECT_EQ(LogSink::debug().lines(), std::vector<std::string>{"from listener"});
  all.cancel();
  systemLog("unheard");
  // After cancel, "unheard" adds nothing, so the count stays at the three lines from before.
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace platform
