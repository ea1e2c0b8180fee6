// What the user defaults write is always what the next launch reads back.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/Instrumentation.h"
#include "platform/testing/TestEnvironment.h"

namespace platform {
namespace {

std::optional<Json> fileDefaults() {
  const auto text = FileManager::readFile(Sandbox::userDefaultsFile());
  if (!text) return std::nullopt;
  return parseJson(*text);
}

// A value that would take the file past the read cap is refused with an
// error; the defaults stay as they were, in memory and in the file.
TEST(UserDefaultsTest, aValueThatWouldPassTheReadCapIsRefusedAndNothingChanges) {
  if (platform::testing::kThreadSanitizer) GTEST_SKIP() << "megabytes of JSON take minutes under ThreadSanitizer";
  testing::TestEnvironment env;
  auto& defaults = UserDefaults::standard();
  EXPECT_EQ(defaults.set("theme", "dark"), std::nullopt);
  const std::string nearlyAll(kMaxUserDefaultsFileBytes - 64, 'x');
  EXPECT_EQ(defaults.set("large", nearlyAll), std::nullopt);
  struct Case {
    const char* name;
    std::string key;
  };
  const Case cases[] = {{"a new key", "more"}, {"a key that is set", "theme"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = defaults.set(c.key, std::string(128, 'y'));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, kFileErrorDomain);
    EXPECT_EQ(error->code, 640);
    EXPECT_NE(error->description.find(std::to_string(kMaxUserDefaultsFileBytes)), std::string::npos);
    EXPECT_EQ(defaults.object("theme"), Json("dark"));
    EXPECT_EQ(defaults.object("more"), std::nullopt);
    const auto stored = fileDefaults();
    ASSERT_TRUE(stored) << "the file no longer reads back";
    EXPECT_EQ((*stored)["theme"], "dark");
    EXPECT_EQ((*stored)["large"].get<std::string>().size(), nearlyAll.size());
    EXPECT_FALSE(stored->contains("more"));
  }
  // Room made, the same value fits.
  EXPECT_EQ(defaults.remove("large"), std::nullopt);
  EXPECT_EQ(defaults.set("more", std::string(128, 'y')), std::nullopt);
  EXPECT_EQ((*fileDefaults())["more"].get<std::string>().size(), 128u);
}

// The bound counts the bytes the file really takes, change by change: a file
// of exactly the bound is written, one byte more is refused, whatever the
// values hold (escapes, letters beyond ASCII, bytes that are no text).
TEST(UserDefaultsTest, theBoundCountsTheFileExactlyAcrossChanges) {
  if (platform::testing::kThreadSanitizer) GTEST_SKIP() << "megabytes of JSON take minutes under ThreadSanitizer";
  testing::TestEnvironment env;
  auto& defaults = UserDefaults::standard();
  EXPECT_EQ(defaults.set("quoted \"key\"\n", "line\nbreak \u00e9 \x01"), std::nullopt);
  EXPECT_EQ(defaults.set("numbers", Json::array({1, 2.5, -3})), std::nullopt);
  EXPECT_EQ(defaults.append("names", "a.png"), std::nullopt);
  EXPECT_EQ(defaults.append("names", std::string("b\xff.png")), std::nullopt);  // written as U+FFFD
  EXPECT_EQ(defaults.set("gone", "soon"), std::nullopt);
  EXPECT_EQ(defaults.remove("gone"), std::nullopt);
  EXPECT_EQ(defaults.set("numbers", "now a text"), std::nullopt);
  const auto before = FileManager::readFile(Sandbox::userDefaultsFile());
  ASSERT_TRUE(before.has_value());
  // ,"fill":"..." takes 10 bytes around the filling.
  const std::size_t filling = kMaxUserDefaultsFileBytes - before->size() - 10;
  EXPECT_EQ(defaults.set("fill", std::string(filling, 'f')), std::nullopt);
  EXPECT_EQ(FileManager::readFile(Sandbox::userDefaultsFile()).value_or("").size(), kMaxUserDefaultsFileBytes);
  EXPECT_TRUE(defaults.append("names", "c").has_value());
  EXPECT_TRUE(defaults.set("fill", std::string(filling + 1, 'f')).has_value());
  EXPECT_EQ(defaults.set("fill", std::string(filling - 3, 'f')), std::nullopt);
  EXPECT_EQ(defaults.append("names", ""), std::nullopt);  // ,"" takes the three bytes freed
  EXPECT_EQ(FileManager::readFile(Sandbox::userDefaultsFile()).value_or("").size(), kMaxUserDefaultsFileBytes);
}

// While a batch is open, changes are kept in memory and the file is written
// once, at the commit.
TEST(UserDefaultsTest, aWriteBatchWritesTheFileOnceAtItsCommit) {
  testing::TestEnvironment env;
  auto& defaults = UserDefaults::standard();
  EXPECT_EQ(defaults.set("kept", 1), std::nullopt);
  const auto before = FileManager::readFile(Sandbox::userDefaultsFile());
  {
    UserDefaults::WriteBatch batch;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(defaults.append("list", i), std::nullopt);
    EXPECT_EQ(defaults.set("kept", 2), std::nullopt);
    EXPECT_EQ(defaults.remove("absent"), std::nullopt);
    EXPECT_EQ(defaults.object("kept"), Json(2));
    EXPECT_EQ(FileManager::readFile(Sandbox::userDefaultsFile()), before);
    EXPECT_EQ(batch.commit(), std::nullopt);
    const auto written = fileDefaults();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ((*written)["kept"], 2);
    EXPECT_EQ((*written)["list"].size(), 100u);
  }
  // Closed: each change is written at once again.
  EXPECT_EQ(defaults.set("kept", 3), std::nullopt);
  EXPECT_EQ((*fileDefaults())["kept"], 3);
}

}  // namespace
}  // namespace platform
