#pragma once
// Bundles: folders with an information file ("Info.json", one JSON object)
// and resources. The main bundle is the app's, the framework bundle holds the
// framework's classes and resources. Information values are read once per
// bundle object, at first use, as the phone reads them once per process.
// Resource lookups go to the disk each time. Safe from any thread.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ColorRGBA.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/URL.h"

namespace platform {

class Bundle {
public:
  static Bundle& main();
  static Bundle& framework();
  // Every loaded framework's bundle, in load order (the stand-in loads one).
  static std::vector<Bundle*> allFrameworks();
  static std::shared_ptr<Bundle> at(const std::filesystem::path& path);

  const std::filesystem::path& path() const { return path_; }
  std::optional<std::string> bundleIdentifier() const;  // "CFBundleIdentifier"
  std::optional<std::string> bundleName() const;  // "CFBundleName"
  std::optional<std::string> shortVersionString() const;  // "CFBundleShortVersionString"
  std::optional<Json> infoValue(const std::string& key) const;

  // "<name>.<ext>" at the root or in `subdirectory`.
  std::optional<URL> urlForResource(const std::string& name, const std::string& extension,
                                    const std::string& subdirectory = "") const;
  // Every file with the extension at the root or in `subdirectory` (not
  // deeper), sorted by file name.
  std::vector<URL> urlsForResources(const std::string& extension, const std::string& subdirectory = "") const;

  // The colour asset `name`: the file "Colors/<name>.json" holding
  // {"red": r, "green": g, "blue": b, "alpha": a} (components 0...1, alpha
  // 1 when left out). None when the file is missing or malformed.
  std::optional<ColorRGBA> color(const std::string& name) const;

  explicit Bundle(std::filesystem::path path) : path_(std::move(path)) {}

private:
  const Json& info() const;

  const std::filesystem::path path_;
  mutable std::once_flag infoOnce_;
  mutable Json info_;
};

}  // namespace platform
