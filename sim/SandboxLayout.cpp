#include "sim/SandboxLayout.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "sim/ScenarioError.h"

namespace sim {
namespace fs = std::filesystem;
using platform::FileManager;
using platform::Json;
using platform::Sandbox;

namespace {

void writeIfMissing(const fs::path& path, const std::string& bytes) {
  if (FileManager::fileExists(path)) return;
  if (!FileManager::writeAtomically(path, bytes)) throw ScenarioError("cannot write " + path.string());
}

void write(const fs::path& path, const std::string& bytes) {
  if (!FileManager::writeAtomically(path, bytes)) throw ScenarioError("cannot write " + path.string());
}

// A reused sandbox may hold anything where the layout expects its files:
// refuse it before the launch reads them.
void requireKind(const fs::path& path, fs::file_type kind) {
  std::error_code ec;
  if (fs::status(path, ec).type() == kind) return;
  throw ScenarioError("damaged sandbox: " + path.string() +
                      (kind == fs::file_type::regular ? " is not a regular file" : " is not a folder"));
}

}  // namespace

void layOutSandbox(const DeviceSettings& settings) {
  Json mainInfo = {{"CFBundleName", "Tessaly"}, {"CFBundleShortVersionString", "1.0.0"}, {"CFBundleVersion", "1"}};
  if (settings.bundleId) mainInfo["CFBundleIdentifier"] = *settings.bundleId;
  write(Sandbox::mainBundle() / "Info.json", mainInfo.dump(2));
  writeIfMissing(Sandbox::mainBundle() / "Colors" / "BootSplashBackground.json",
                 Json({{"red", 0.07}, {"green", 0.07}, {"blue", 0.09}, {"alpha", 1.0}}).dump());

  const fs::path storyboard = Sandbox::mainBundle() / "BootSplash.storyboardc";
  if (settings.bootSplash) {
    // A dark screen with a white logo: the logo must never count as content.
    writeIfMissing(storyboard, Json({{"backgroundColor", {{"red", 0.07}, {"green", 0.07}, {"blue", 0.09}}},
                                     {"subviews", Json::array({{{"frame", {146, 376, 100, 100}},
                                                                {"backgroundColor", {{"red", 1}, {"green", 1}, {"blue", 1}}}}})}})
                                   .dump());
  } else {
    FileManager::removeItem(storyboard);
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

  FileManager::createDirectories(Sandbox::appGroupContainer("group.org.reactjs.native.Quorra.App.Marro"));
  FileManager::createDirectories(Sandbox::appGroupContainer("group.com.quorra.app.tessalytv"));
  FileManager::createDirectories(Sandbox::cachesDirectory());

  for (const fs::path& file :
       {Sandbox::mainBundle() / "Colors" / "BootSplashBackground.json", framework / "main.jsbundle",
        framework / "Tessaly-Display.ttf", framework / "Fonts" / "Tessaly-Regular.ttf",
        framework / "Fonts" / "Tessaly-Italic.otf"}) {
    requireKind(file, fs::file_type::regular);
  }
  for (const fs::path& folder : {Sandbox::appGroupContainer("group.org.reactjs.native.Quorra.App.Marro"),
                                 Sandbox::appGroupContainer("group.com.quorra.app.tessalytv"),
                                 Sandbox::cachesDirectory()}) {
    requireKind(folder, fs::file_type::directory);
  }
}

}  // namespace sim
