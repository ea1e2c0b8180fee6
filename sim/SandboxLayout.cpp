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

}  // namespace

void layOutSandbox(const DeviceSettings& settings) {
  Json mainInfo = {{"CFBundleName", "Tessaly"}, {"CFBundleShortVersionString", "1.0.0"}, {"CFBundleVersion", "1"}};
  if (settings.bundleId) mainInfo["CFBundleIdentifier"] = *settings.bundleId;
  write(Sandbox::mainBundle() / "Info.json", mainInfo.dump(2));
  writeIfMissing(Sandbox::mainBundle() / "Colors" / "BootSplashBackground.json",
                 Json({{"red", 0.07}, {"green", 0.07}, {"blue", 0.09}, {"alpha", 1.0}}).dump());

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
}

}  // namespace sim
