#pragma once
// The one directory under which everything that outlives a process lives:
// user defaults, caches, app-group containers, the bundles and the
// background transfer service's state. The caller chooses the root once per
// process (tests use a fresh temporary folder; a relaunch reuses a root).
// Without a choice the root is $TESSALY_SANDBOX, or a new temporary folder.
// The accessors only compute paths; they create nothing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class Sandbox {
public:
  static void setRoot(const std::filesystem::path& root);
  static std::filesystem::path root();
  // The root once chosen (set, or $TESSALY_SANDBOX); never makes one.
  static std::optional<std::filesystem::path> chosenRoot();
  // Grows with every setRoot: the file access opens the root anew.
  static std::uint64_t rootGeneration();

  // Creates a fresh, empty temporary folder (for tests and the runner).
  static std::filesystem::path makeTemporaryRoot();

  static std::filesystem::path userDefaultsFile();
  static std::filesystem::path cachesDirectory();
  static std::filesystem::path temporaryDirectory();
  // The folder of the app-group containers, and the container of one group;
  // a container exists only where the device grants it (see
  // FileManager::containerPath).
  static std::filesystem::path appGroupContainers();
  static std::filesystem::path appGroupContainer(const std::string& groupIdentifier);
  static std::filesystem::path mainBundle();
  static std::filesystem::path frameworkBundle();
  static std::filesystem::path extensionBundle();
  static std::filesystem::path backgroundTransfers();
};

}  // namespace platform
