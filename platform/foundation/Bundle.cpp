/*
 * Gives bundle objects for folders on disk: the main and framework bundles are made once from the
 * sandbox's paths and kept for the process, and at() makes a fresh, separately owned one. The
 * information file is read and parsed at most once per object, on first use, behind a once-flag.
 * Resource and colour lookups build paths under path_ and ask the disk on every call.
 */
#include "platform/foundation/Bundle.h"

#include <algorithm>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/SandboxFileAccess.h"
#include "platform/foundation/Sandbox.h"

namespace platform {
namespace fs = std::filesystem;

Bundle& Bundle::main() {
  // Never deleted, so the reference returned stays valid for the whole process.
  static Bundle* bundle = new Bundle(Sandbox::mainBundle());
  return *bundle;
}

Bundle& Bundle::framework() {
  static Bundle* bundle = new Bundle(Sandbox::frameworkBundle());
  return *bundle;
}

std::vector<Bundle*> Bundle::allFrameworks() { return {&framework()}; }

std::shared_ptr<Bundle> Bundle::at(const fs::path& path) { return std::make_shared<Bundle>(path); }

const Json& Bundle::info() const {
  // call_once makes concurrent first callers wait for one parse. info_ starts as an empty object,
  // so a missing file, unparsable text or JSON that is not an object all leave no values rather
  // than failing.
  std::call_once(infoOnce_, [this] {
    info_ = Json::object();
    if (auto text = FileManager::readFile(path_ / "Info.json")) {
      if (auto parsed = parseJson(*text); parsed && parsed->is_object()) info_ = std::move(*parsed);
    }
  });
  return info_;
}

std::optional<Json> Bundle::infoValue(const std::string& key) const {
  const Json& values = info();
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return *it;
}

std::optional<std::string> Bundle::bundleIdentifier() const {
  auto value = infoValue("CFBundleIdentifier");
  // A key that holds another type (a number, say) gives no value, the same as a missing key.
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::string> Bundle::bundleName() const {
  auto value = infoValue("CFBundleName");
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::string> Bundle::shortVersionString() const {
  auto value = infoValue("CFBundleShortVersionString");
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<URL> Bundle::urlForResource(const std::string& name, const std::string& extension,
                                          const std::string& subdirectory) const {
  fs::path dir = subdirectory.empty() ? path_ : path_ / subdirectory;
  // For example, name "logo", extension "png" and subdirectory "img" give path_/img/logo.png; with
  // an empty extension the name is used alone.
  fs::path file = dir / (extension.empty() ? name : name + "." + extension);
  if (!FileManager::isRegularFile(file)) return std::nullopt;
  return URL::fileURL(file);
}

std::vector<URL> Bundle::urlsForResources(const std::string& extension, const std::string& subdirectory) const {
  fs::path dir = subdirectory.empty() ? path_ : path_ / subdirectory;
  std::vector<fs::path> files;
  std::vector<FolderEntry> entries;
  SandboxFileAccess::list(dir, entries);
  for (const auto& entry : entries) {
    const fs::path file = dir / entry.name;
    // extension() includes the dot, so "json" matches "a.json" but not "a.json.bak", whose
    // extension is ".bak".
    if (entry.kind == FileKind::Regular && file.extension() == "." + extension) files.push_back(file);
  }
  // All files share one folder, so sorting the paths orders them by file name.
  std::sort(files.begin(), files.end());
  std::vector<URL> urls;
  for (const auto& f : files) urls.push_back(URL::fileURL(f));
  return urls;
}

std::optional<ColorRGBA> Bundle::color(const std::string& name) const {
  auto text = FileManager::readFile(path_ / "Colors" / (name + ".json"));
  if (!text) return std::nullopt;
  auto value = parseJson(*text);
  if (!value || !value->is_object()) return std::nullopt;
  // A missing key takes the fallback, and a present non-number fails. Red, green and blue fall
  // back to -1, which fails the range check below, so they are required; only alpha may be left
  // out. For example, {"red":1,"green":0.5,"blue":0} gives alpha 1.
  auto component = [&](const char* key, double fallback) -> std::optional<double> {
    auto it = value->find(key);
    if (it == value->end()) return fallback;
    if (!it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  auto r = component("red", -1), g = component("green", -1), b = component("blue", -1), a = component("alpha", 1);
  if (!r || !g || !b || !a) return std::nullopt;
  // One component outside 0...1 rejects the whole colour.
  for (double c : {*r, *g, *b, *a}) {
    if (c < 0 || c > 1) return std::nullopt;
  }
  return ColorRGBA{*r, *g, *b, *a};
}

}  // namespace platform
