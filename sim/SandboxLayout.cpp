#include "sim/SandboxLayout.h"

#include <cstring>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SandboxFileAccess.h"
#include "platform/net/BackgroundTaskStore.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"
#include "sim/ScenarioError.h"

namespace sim {
namespace fs = std::filesystem;
using platform::FileManager;
using platform::Json;
using platform::Sandbox;

namespace {

constexpr const char* kAppGroups[] = {"group.org.reactjs.native.Quorra.App.Marro", "group.com.quorra.app.tessalytv"};

enum class Kind { Folder, RegularFile };

struct LayoutEntry {
  fs::path path;
  Kind kind;
};

fs::path storyboardFile() { return Sandbox::mainBundle() / "BootSplash.storyboardc"; }
fs::path colorFile() { return Sandbox::mainBundle() / "Colors" / "BootSplashBackground.json"; }

// The files the system keeps, written atomically, with their temporaries
// next to them: each is a regular file when it exists.
std::vector<fs::path> systemFiles() {
  std::vector<fs::path> files = {Sandbox::userDefaultsFile(),
                                 Sandbox::cachesDirectory() / tessaly::kStateFileName};
  for (const auto& identifier : platform::BackgroundTaskStore::storedIdentifiers()) {
    files.push_back(platform::BackgroundTaskStore::tasksFileOf(identifier));
  }
  return files;
}

// The files and folders that the layout makes or that the device keeps.
std::vector<LayoutEntry> fixedEntries() {
  const fs::path framework = Sandbox::frameworkBundle();
  std::vector<LayoutEntry> entries = {
      {Sandbox::userDefaultsFile().parent_path(), Kind::Folder},
      {Sandbox::cachesDirectory(), Kind::Folder},
      {Sandbox::backgroundTransfers(), Kind::Folder},
      {Sandbox::temporaryDirectory(), Kind::Folder},
      {Sandbox::appGroupContainers(), Kind::Folder},
      {Sandbox::extensionBundle(), Kind::Folder},
      {Sandbox::mainBundle() / "Info.json", Kind::RegularFile},
      {colorFile(), Kind::RegularFile},
      {storyboardFile(), Kind::RegularFile},
      {framework / "Info.json", Kind::RegularFile},
      {framework / "main.jsbundle", Kind::RegularFile},
      {framework / "Tessaly-Display.ttf", Kind::RegularFile},
      {framework / "Fonts" / "Tessaly-Regular.ttf", Kind::RegularFile},
      {framework / "Fonts" / "Tessaly-Italic.otf", Kind::RegularFile},
  };
  for (const char* group : kAppGroups) entries.push_back({Sandbox::appGroupContainer(group), Kind::Folder});
  return entries;
}

[[noreturn]] void damaged(const fs::path& path, Kind kind) {
  throw ScenarioError("damaged sandbox: " + path.string() +
                      (kind == Kind::RegularFile ? " is not a regular file" : " is not a folder"));
}

// From the root down to the entry, what stands at each step must be a folder
// of its own (a link to one is not), and the entry itself of its kind; a
// step that does not exist yet ends the walk: the layout makes it.
void requireEntry(const fs::path& root, const LayoutEntry& entry) {
  const fs::path relative = entry.path.lexically_relative(root);
  fs::path at = root;
  for (auto it = relative.begin(); it != relative.end(); ++it) {
    at /= *it;
    const platform::FileStatus status = platform::SandboxFileAccess::status(at);
    if (status.error != 0) throw ScenarioError("cannot check " + at.string() + ": " + std::strerror(status.error));
    if (status.kind == platform::FileKind::Missing) return;
    const Kind wanted = std::next(it) == relative.end() ? entry.kind : Kind::Folder;
    if (status.kind != (wanted == Kind::Folder ? platform::FileKind::Folder : platform::FileKind::Regular)) {
      damaged(at, wanted);
    }
  }
}

void writeIfMissing(const fs::path& path, const std::string& bytes) {
  if (FileManager::fileExists(path)) return;
  if (!FileManager::writeAtomically(path, bytes)) throw ScenarioError("cannot write " + path.string());
}

void write(const fs::path& path, const std::string& bytes) {
  if (!FileManager::writeAtomically(path, bytes)) throw ScenarioError("cannot write " + path.string());
}

void requireUndamagedSandbox() {
  const fs::path root = Sandbox::root();
  for (const auto& entry : fixedEntries()) requireEntry(root, entry);
  // Each app group's container and each transfer session's state is a
  // folder of its own, whatever its name: the device follows none of them
  // through a link. Their parents are known to be folders by now.
  for (const fs::path& parent : {Sandbox::appGroupContainers(), Sandbox::backgroundTransfers()}) {
    std::vector<platform::FolderEntry> entries;
    platform::SandboxFileAccess::list(parent, entries);
    for (const auto& entry : entries) requireEntry(root, {parent / entry.name, Kind::Folder});
  }
  for (const auto& file : systemFiles()) requireEntry(root, {file, Kind::RegularFile});
}

// What atomic writes that a killed runner cut short left beside the files
// the system and the layout write: their temporaries, and nothing else.
void removeLeftoverTemporaries() {
  std::vector<fs::path> files = systemFiles();
  for (const auto& entry : fixedEntries()) {
    if (entry.kind == Kind::RegularFile) files.push_back(entry.path);
  }
  for (const auto& file : files) FileManager::removeTemporariesOf(file);
}

}  // namespace

void layOutSandbox(const DeviceSettings& settings) {
  requireUndamagedSandbox();
  removeLeftoverTemporaries();
  Json mainInfo = {{"CFBundleName", "Tessaly"}, {"CFBundleShortVersionString", "1.0.0"}, {"CFBundleVersion", "1"}};
  if (settings.bundleId) mainInfo["CFBundleIdentifier"] = *settings.bundleId;
  write(Sandbox::mainBundle() / "Info.json", mainInfo.dump(2));
  writeIfMissing(colorFile(), Json({{"red", 0.07}, {"green", 0.07}, {"blue", 0.09}, {"alpha", 1.0}}).dump());

  if (settings.bootSplash) {
    // A dark screen with a white logo: the logo must never count as content.
    writeIfMissing(storyboardFile(),
                   Json({{"backgroundColor", {{"red", 0.07}, {"green", 0.07}, {"blue", 0.09}}},
                         {"subviews", Json::array({{{"frame", {146, 376, 100, 100}},
                                                    {"backgroundColor", {{"red", 1}, {"green", 1}, {"blue", 1}}}}})}})
                       .dump());
  } else {
    FileManager::removeFile(storyboardFile());
  }

  const fs::path framework = Sandbox::frameworkBundle();
  Json frameworkInfo = {{"CFBundleIdentifier", "com.quorra.TessalyRN"}};
  if (settings.eventHost) frameworkInfo["TessalyEventHost"] = *settings.eventHost;
  if (settings.eventTrustedCA) frameworkInfo["TessalyEventTrustedCA"] = *settings.eventTrustedCA;
  write(framework / "Info.json", frameworkInfo.dump(2));
  writeIfMissing(framework / "main.jsbundle", "// The app's JavaScript bundle.\n");
  writeIfMissing(framework / "Tessaly-Display.ttf", "font data");
  writeIfMissing(framework / "Fonts" / "Tessaly-Regular.ttf", "font data");
  writeIfMissing(framework / "Fonts" / "Tessaly-Italic.otf", "font data");

  for (const char* group : kAppGroups) FileManager::createDirectories(Sandbox::appGroupContainer(group));
  FileManager::createDirectories(Sandbox::cachesDirectory());
}

}  // namespace sim
