// The sandbox's files at every operation: a folder swapped for a link after
// the launch leads no operation outside, and a file that is there but cannot
// be read is never taken for an absent one.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SandboxFileAccess.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/image/ImageLoader.h"
#include "platform/log/LogSink.h"
#include "platform/net/BackgroundTaskStore.h"
#include "platform/testing/DescriptorsTaken.h"
#include "platform/testing/ImageWriters.h"
#include "platform/testing/PlantedFiles.h"
#include "platform/testing/TestEnvironment.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

// The app group container and background session names used by the layout below.
constexpr const char* kGroup = "group.org.reactjs.native.Quorra.App.Marro";
constexpr const char* kSession = "com.quorra.app.live-activity-covers";

// Every operation of the file manager and the stores, each on a path under
// `folder`, after `folder` became a link to a folder outside: each fails, and
// the folder outside stays byte for byte as it was.
TEST(SandboxSwapTest, aFolderSwappedForALinkAfterTheLaunchLeadsNoOperationOutside) {
  // The session's folder and the group's container are the deepest folders of the layout; both are
  // also swapped as cases of their own.
  const std::string session = std::string("Library/BackgroundTransfers/") + kSession;
  const std::string container = std::string("AppGroups/") + kGroup;
  const char* const names[] = {"defaults.json", "native-crash-logger-state.json", "tasks.json", "cover.png",
                               "victim.png"};
  struct Case {
    std::string folder;  // beneath the root, swapped for a link
    std::string file;    // the file of the layout in it, as each operation names it
  };
  const Case cases[] = {
      {"Library", "Preferences/defaults.json"},
      {"Library/Preferences", "defaults.json"},
      {"Library/Caches", "native-crash-logger-state.json"},
      {"Library/BackgroundTransfers", std::string(kSession) + "/tasks.json"},
      {session, "tasks.json"},
      {"tmp", "victim.png"},
      {"AppGroups", std::string(kGroup) + "/victim.png"},
      {container, "victim.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    testing::TestEnvironment env;
    const fs::path root = Sandbox::root();
    for (const auto& folder : {"Library/Preferences", "Library/Caches", "tmp"}) fs::create_directories(root / folder);
    fs::create_directories(root / session);
    fs::create_directories(root / container);
    // The outside folder sits beside the root, with group, session and Preferences folders that
    // mirror the sandbox's. Each holds a file of every name an operation will use.
    const fs::path outside = root.parent_path() / (root.filename().string() + "-outside");
    fs::create_directories(outside / kGroup);
    fs::create_directories(outside / kSession);
    fs::create_directories(outside / "Preferences");
    const std::string png = testing::pngFile(testing::solid(4, 4, testing::kGreen));
    for (const fs::path& folder : {outside, outside / kGroup, outside / kSession, outside / "Preferences"}) {
      for (const char* name : names) ASSERT_TRUE(FileManager::writeAtomically(folder / name, png));
      // A file named like a temporary of defaults.json, so removing temporaries through the link
      // would show up as a change outside.
      ASSERT_TRUE(FileManager::writeAtomically(folder / (std::string(names[0]) + ".tmp-1"), "another program's"));
    }
    // A snapshot of the outside tree, compared once all operations have run.
    const auto before = testing::treeOf(outside);
    const fs::path mine = root / "mine.png";
    ASSERT_TRUE(FileManager::writeAtomically(mine, png));

    // The real folder is moved aside and its path becomes a link to the outside, after the sandbox
    // was laid out.
    fs::rename(root / c.folder, root / (c.folder + "-moved"));
    testing::plantLink(root / c.folder, outside);

    const fs::path file = root / c.folder / c.file;
    const fs::path folder = file.parent_path();
    EXPECT_FALSE(FileManager::writeAtomically(file, "{}"));
    // Reading through the link fails with ELOOP rather than as a missing file.
    EXPECT_EQ(FileManager::read(file).error, ELOOP);
    EXPECT_FALSE(FileManager::isRegularFile(file));
    EXPECT_EQ(FileManager::attributes(file), std::nullopt);
    EXPECT_FALSE(FileManager::removeFile(folder / "victim.png"));
    EXPECT_TRUE(FileManager::moveItem(mine, folder / "moved.png"));
    EXPECT_TRUE(FileManager::replaceItem(folder / "victim.png", mine));
    EXPECT_FALSE(FileManager::moveReplacing(mine, folder / "victim.png"));
    EXPECT_FALSE(FileManager::createDirectories(folder / "made"));
    FileManager::removeTemporariesOf(folder / "defaults.json");
    EXPECT_EQ(loadImageFile(folder / "cover.png", 16), std::nullopt);
    std::vector<FolderEntry> entries;
    EXPECT_EQ(SandboxFileAccess::list(folder, entries), ELOOP);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(SandboxFileAccess::link(mine, folder / "linked.png"), ELOOP);
    EXPECT_EQ(SandboxFileAccess::open(folder / "made.png", O_WRONLY | O_CREAT | O_EXCL, 0600), -1);
    // The group container's path is still reported; only operations under it fail.
    EXPECT_TRUE(FileManager::containerPath(kGroup).has_value());
    // Only for Library cases that hold defaults.json. A truthy result from set is an error, as the
    // unreadable-file test reads it.
    if (c.folder.rfind("Library", 0) == 0 && c.file.find("defaults.json") != std::string::npos) {
      EXPECT_TRUE(UserDefaults::standard().set("theme", "dark"));
    }
    // The task store loads nothing through the link, and the tree comparison below shows its save
    // wrote nothing outside.
    if (c.folder.find("BackgroundTransfers") != std::string::npos) {
      BackgroundTaskStore store;
      EXPECT_TRUE(store.load(kSession).records.empty());
      BackgroundTaskRecord record;
      record.id = 1;
      record.url = "https://cdn.example/a.png";
      store.save(kSession, BackgroundTaskSnapshot{1, 2, {record}});
    }
    // Nothing outside changed, and the file inside the sandbox is still there.
    EXPECT_EQ(testing::treeOf(outside), before);
    EXPECT_TRUE(FileManager::isRegularFile(mine));
    // Removed so the next case builds its outside folder afresh.
    fs::remove_all(outside);
  }
}

using testing::DescriptorsTaken;
using testing::inChild;

// True only when the system log holds exactly this line.
bool logged(const std::string& line) {
  const auto lines = LogSink::system().lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A store that could not read its file (out of descriptors) never replaces
// it by a state made without it: its writes fail, naming the file and the
// reason, while the read fails; the first read that succeeds keeps all the
// file held beside what was set meanwhile.
TEST(UnreadableFileTest, aFileThatCannotBeReadIsNeverReplacedByAStateMadeWithoutIt) {
  // The cases exhaust descriptors, which the sanitizer build cannot bear, so they are skipped
  // there.
  if (!platform::testing::kDescriptorsMayRunOut) GTEST_SKIP() << "the undefined behaviour sanitizer needs free descriptors";
  const std::string reason = std::strerror(EMFILE);
  struct Case {
    const char* name;
    fs::path (*file)();
    std::string contents;
    // Returns 0 on success, or a number naming the step that failed.
    std::function<int(const fs::path& file, DescriptorsTaken& taken)> child;
    std::function<void(const Json& after)> check;
  };
  const Case cases[] = {
      {"the user defaults", [] { return Sandbox::userDefaultsFile(); }, R"({"theme":"planted","names":["a.png"]})",
       [&reason](const fs::path& file, DescriptorsTaken& taken) {
         auto& defaults = UserDefaults::standard();
         // The file could not be read, so the planted theme must not be seen.
         if (defaults.object("theme")) return 1;
         const std::string expected = "cannot read " + file.string() + ": " + reason;
         const auto set = defaults.set("added", 1);
         // While the file is unreadable, set and remove return an error naming the file and the
         // EMFILE reason.
         if (!set || set->description != expected) return 2;
         const auto removed = defaults.remove("theme");
         if (!removed || removed->description != expected) return 3;
         // Giving the descriptors back lets the next call read the file.
         taken.giveBack();
         if (defaults.set("added", 1)) return 4;
         // The first successful set read the file first, so the planted theme is still there.
         return defaults.object("theme") == Json("planted") ? 0 : 5;
       },
       [](const Json& after) {
         // The planted keys survive beside the value set once reading succeeded.
         EXPECT_EQ(after, Json::parse(R"({"theme":"planted","names":["a.png"],"added":1})"));
       }},
      {"the background transfers' tasks",
       [] { return BackgroundTaskStore::folderOf(kSession) / "tasks.json"; },
       R"({"tasks":[{"id":5,"url":"https://cdn.example/5.png","description":"","state":"suspended"}],"nextId":6})",
       [&reason](const fs::path& file, DescriptorsTaken& taken) {
         BackgroundTaskStore store;
         // An unreadable tasks file loads as no records and logs the reason.
         if (!store.load(kSession).records.empty()) return 1;
         const std::string line = "cannot read " + file.string() + ": " + reason;
         if (!logged(line)) return 2;
         LogSink::system().clear();
         BackgroundTaskRecord record;
         record.id = 1;
         record.url = "https://cdn.example/1.png";
         // Saving while the file is unreadable logs the same line again.
         store.save(kSession, BackgroundTaskSnapshot{1, 2, {record}});
         if (!logged(line)) return 3;
         taken.giveBack();
         store.save(kSession, BackgroundTaskSnapshot{2, 2, {record}});
         // Later states keep the tasks of the file read late.
         store.save(kSession, BackgroundTaskSnapshot{3, 2, {record}});
         return 0;
       },
       [](const Json& after) {
         std::vector<std::uint64_t> ids;
         for (const auto& t : after["tasks"]) ids.push_back(t["id"].get<std::uint64_t>());
         std::sort(ids.begin(), ids.end());
         EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 5}));
         // Task 5 from the file is kept beside task 1, and nextId stays at the file's 6.
         EXPECT_EQ(after["nextId"], 6);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestEnvironment env;
    const fs::path file = c.file();
    ASSERT_TRUE(FileManager::writeAtomically(file, c.contents));
    const int status = inChild([&] {
      DescriptorsTaken taken;
      return c.child(file, taken);
    });
    // Any nonzero status names the first step of the case that went wrong.
    EXPECT_EQ(status, 0);
    // A missing file becomes empty text here, so it cannot pass as JSON.
    const auto after = parseJson(FileManager::readFile(file).value_or(""));
    ASSERT_TRUE(after) << "the file no longer reads";
    // Whatever happened, the file was never replaced while unread.
    c.check(*after);
  }
}

}  // namespace
}  // namespace platform
