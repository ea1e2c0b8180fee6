#pragma once
// Shared set-up of the crash logger tests: a fresh sandbox with a main
// bundle, the module on a module host seen through a JavaScript handle, and
// the crash helper as a child process over the same sandbox.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/modulehost/JavaScriptHandle.h"
#include "platform/testing/TestEnvironment.h"

namespace tessaly::testing {

// A crash event a report left waiting for upload.
inline const std::string kPendingEvent =
    R"({"event":{"id":"e-1","name":"crash_logger-exception-caught","properties":{}}})";

inline constexpr const char* kAppVersion = "3.1.4";
inline constexpr const char* kAppBundleId = "com.quorra.app";

class CrashLoggerTest : public ::testing::Test {
protected:
  CrashLoggerTest();

  // Before the first launch: the framework's information values.
  void writeFrameworkInfo(const platform::Json& info);
  // A launch: a new module host with the module, its events recorded.
  void launch();
  platform::Json call(const std::string& function, platform::Json args = platform::Json::array());
  platform::Json debug() { return call("debug"); }
  std::vector<platform::ModuleEvent> events() const;

  std::filesystem::path caches() const;
  std::filesystem::path reportFile() const { return caches() / "crash-report.json"; }
  std::filesystem::path stateFile() const { return caches() / "native-crash-logger-state.json"; }
  static std::optional<platform::Json> readJson(const std::filesystem::path& path);

  // Runs the crash helper over this sandbox; returns its wait status.
  int runHelper(const std::vector<std::string>& args);

  platform::testing::TestEnvironment env_;
  std::shared_ptr<platform::ModuleHost> host_;
  std::unique_ptr<platform::JavaScriptHandle> js_;
};

}  // namespace tessaly::testing
