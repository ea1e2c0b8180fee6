/*
 * Implements the shared fixture, which simulates app launches over one sandbox that stays the same
 * across them. The constructor writes the main bundle's Info.json with the app version and bundle
 * id. Each launch() replaces the JavaScript handle and module host, so files left in the sandbox
 * carry over to the next launch. call() sends "NativeCrashLogger.<function>" through the handle
 * and expects a returned value. runHelper() runs the crash helper binary as a child over the same
 * sandbox and returns its wait status.
 */
#include "CrashLoggerFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"

namespace tessaly::testing {

using platform::Json;

CrashLoggerTest::CrashLoggerTest() {
  platform::FileManager::writeAtomically(
      platform::Sandbox::mainBundle() / "Info.json",
      platform::writeJson({{"CFBundleShortVersionString", kAppVersion}, {"CFBundleIdentifier", kAppBundleId}}));
}

void CrashLoggerTest::writeFrameworkInfo(const Json& info) {
  platform::FileManager::writeAtomically(platform::Sandbox::frameworkBundle() / "Info.json", platform::writeJson(info));
}

void CrashLoggerTest::launch() {
  // The old handle is dropped before its host is destroyed. The new handle listens before the
  // module registers, so events sent while registering are recorded.
  js_.reset();
  if (host_) host_->destroy();
  host_ = platform::ModuleHost::make();
  js_ = std::make_unique<platform::JavaScriptHandle>(host_);
  js_->listenToAllEvents();
  host_->registerModule(std::make_shared<NativeCrashLoggerModule>());
}

Json CrashLoggerTest::call(const std::string& function, Json args) {
  auto pending = js_->call("NativeCrashLogger." + function, args);
  auto outcome = pending->outcome();
  EXPECT_TRUE(outcome.has_value());
  // A call with no outcome fails the test and yields null.
  if (!outcome) return nullptr;
  EXPECT_EQ(outcome->kind, platform::CallOutcome::Kind::Returned) << function << ": " << outcome->message;
  return outcome->value;
}

std::vector<platform::ModuleEvent> CrashLoggerTest::events() const { return js_->events(); }

std::filesystem::path CrashLoggerTest::caches() const { return platform::Sandbox::cachesDirectory(); }

std::optional<Json> CrashLoggerTest::readJson(const std::filesystem::path& path) {
  auto text = platform::FileManager::readFile(path);
  if (!text) return std::nullopt;
  return platform::parseJson(*text);
}

int CrashLoggerTest::runHelper(const std::vector<std::string>& args) {
  // argv[0] is the helper's path and argv[1] this sandbox, which the helper makes its root.
  std::vector<std::string> all = {NATIVE_CRASH_HELPER, env_.sandbox().string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into all, which must outlive execv. The list ends with the null execv
  // requires.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

}  // namespace tessaly::testing
