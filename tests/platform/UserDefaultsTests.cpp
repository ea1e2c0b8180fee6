// What the user defaults write is always what the next launch reads back.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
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

}  // namespace
}  // namespace platform
