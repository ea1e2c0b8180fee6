/*
 * Runs the module's lifetime. The constructor fixes the caches paths and the state queue, then
 * publishes a first crash context, so handlers have a snapshot before any state is loaded.
 * definition() binds the JavaScript functions and the onCreate hook. create() clears leftover
 * files once per process, registers the module, loads the saved state, starts a pending upload and
 * installs the exception handler. Every state change ends in publishCrashContextLocked, and
 * writeCrashReport is what a crash handler calls.
 */
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SandboxFileAccess.h"
#include "platform/foundation/UUID.h"
#include "platform/uikit/Device.h"
#include "services/NativeCrashLogger/CrashCapture.h"
#include "services/NativeCrashLogger/EventEndpoint.h"
#include "services/NativeCrashLogger/PendingReportFile.h"
#include "services/NativeCrashLogger/PrintLine.h"

namespace tessaly {
namespace {

using platform::Json;
using platform::ValueType;

std::string lowercaseUUID() {
  std::string text = platform::makeUUIDString();
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A signal handler cannot use the log sinks (they lock and allocate), and
// standard output may carry a program's own protocol: straight to stderr.
void printLineFromSignal(const char* text, const char* detail) {
  const char* parts[] = {"[NativeCrashLogger] ", text, detail, "\n"};
  for (const char* part : parts) {
    std::size_t left = std::strlen(part);
    while (left > 0) {
      const ssize_t n = ::write(STDERR_FILENO, part, left);
      // An error or a zero-byte write abandons the rest of the line, since there is nothing to
      // retry with inside a handler.
      if (n <= 0) return;
      part += n;
      left -= static_cast<std::size_t>(n);
    }
  }
}

}  // namespace

// cachesDirectory_ is declared before crashContext_, so it is already set when the report path is
// built here.
NativeCrashLoggerModule::NativeCrashLoggerModule()
    : cachesDirectory_(platform::FileManager::cachesDirectory()),
      stateWriter_(platform::SerialQueue::make("com.tessaly.crash-logger.state")),
      crashContext_(cachesDirectory_ / kCrashReportFileName) {
  appVersion_ = platform::Bundle::main().shortVersionString().value_or("");
  // When the main bundle has no identifier, this fixed fallback is used.
  appBundleId_ = platform::Bundle::main().bundleIdentifier().value_or("com.marro");
  platform::MutexLock lock(stateMutex_);
  // Publishing here gives the handlers a complete snapshot right away, with fresh visit and
  // visitor ids and the "unknown" user.
  publishCrashContextLocked();
}

NativeCrashLoggerModule::~NativeCrashLoggerModule() { activeModule.release(this); }

// This works only once the module is owned by a shared_ptr, so it must not be called from the
// constructor.
std::shared_ptr<NativeCrashLoggerModule> NativeCrashLoggerModule::self() {
  return std::static_pointer_cast<NativeCrashLoggerModule>(shared_from_this());
}

platform::ModuleDefinition NativeCrashLoggerModule::definition() {
  // The host keeps the module alive while one of its functions runs, so the
  // bodies may use `this`; the hook holds it weakly.
  const std::weak_ptr<NativeCrashLoggerModule> weak = self();
  platform::ModuleDefinition d("NativeCrashLogger");
  d.onCreate([weak] {
    if (auto module = weak.lock()) module->create();
  });
  d.function("start", {platform::required(ValueType::Boolean)}, [this](const platform::Arguments& args) {
    start(args[0].get<bool>());
    return platform::Value();
  });
  d.function("setIdentifiers", {platform::required(ValueType::Object)}, [this](const platform::Arguments& args) {
    setIdentifiers(args[0]);
    return platform::Value();
  });
  d.function("addBreadcrumb", {platform::required(ValueType::Object)}, [this](const platform::Arguments& args) {
    addBreadcrumb(args[0]);
    return platform::Value();
  });
  d.function("forceCrash", {platform::optional(ValueType::String)}, [](const platform::Arguments& args) {
    // A missing or non-string argument becomes "fatal_error", which forceCrash sends to
    // platform::fatalError.
    forceCrash(args.empty() || !args[0].is_string() ? std::string("fatal_error") : args[0].get<std::string>());
    return platform::Value();
  });
  d.function("flush", {}, [this](const platform::Arguments&) {
    uploadPendingReport();
    return platform::Value();
  });
  d.function("debug", {}, [this](const platform::Arguments&) { return debug(); });
  d.events({"onUpload", "onUploadFailed"});
  return d;
}

void NativeCrashLoggerModule::create() {
  // Once per process: a second instance must not take the temporary file of
  // a write the first one has under way.
  static std::once_flag leftovers;
  // Runs once per process. It restores a report that was set aside, then removes temporary files
  // for both paths before anything writes to them.
  std::call_once(leftovers, [this] {
    restoreReportSetAside(crashReportPath());
    removeLeftoverTemporaries({stateFilePath(), crashReportPath()});
  });
  // The module is registered before the state loads and the upload starts.
  activeModule.set(self());
  loadState();
  uploadPendingReport();
  // start() makes the same check, so whichever runs first installs the handler.
  if (!exceptionHandlerInstalled_.load()) {
    installUncaughtExceptionHandler();
    exceptionHandlerInstalled_.store(true);
  }
}

void NativeCrashLoggerModule::start(bool installSignalHandlers) {
  if (installSignalHandlers) {
    installFatalSignalHandlers();
    signalHandlersInstalled_.store(true);
  }
  // Installed here if create() has not already done so.
  if (!exceptionHandlerInstalled_.load()) {
    installUncaughtExceptionHandler();
    exceptionHandlerInstalled_.store(true);
  }
}

Json NativeCrashLoggerModule::debug() const {
  // Of what stands at the report's path itself: a link there is never
  // followed, and only a regular file has a report's size.
  const auto report = platform::SandboxFileAccess::status(crashReportPath());
  // A failed status call counts as an existing report, so a path that cannot be examined is not
  // shown as absent.
  const bool reportExists = report.error != 0 || report.kind != platform::FileKind::Missing;
  const std::uint64_t reportSize = report.kind == platform::FileKind::Regular ? report.size : 0;
  Json result = {
      {"crashReportExists", reportExists},
      {"crashReportSize", static_cast<std::int64_t>(reportSize)},
      {"stateFileExists", platform::FileManager::fileExists(stateFilePath())},
      {"endpoint", eventEndpointText()},
      {"exceptionHandlerInstalled", exceptionHandlerInstalled_.load()},
      {"signalHandlersInstalled", signalHandlersInstalled_.load()},
  };
  // The lock is taken only after the file checks, so no file access happens while stateMutex_ is
  // held.
  platform::MutexLock lock(stateMutex_);
  result["hasUser"] = state_.userId.has_value();
  result["breadcrumbCount"] = static_cast<std::int64_t>(encodedBreadcrumbs_.size());
  result["visitorId"] = state_.visitorId.value_or("unknown");
  result["visitId"] = state_.visitId.value_or("unknown");
  return result;
}

void NativeCrashLoggerModule::publishCrashContextLocked() {
  const auto& device = platform::Device::current();
  CrashContextValues values;
  // Each publish gets a new event id, so every snapshot carries its own.
  values.eventId = lowercaseUUID();
  // Without a stored id, each publish draws a new random one.
  values.visitId = state_.visitId ? *state_.visitId : lowercaseUUID();
  values.visitorId = state_.visitorId ? *state_.visitorId : lowercaseUUID();
  values.userId = state_.userId.value_or("unknown");
  values.appVersion = appVersion_;
  values.appBundleId = appBundleId_;
  // The stored device id wins, then the vendor identifier, then an empty string.
  values.deviceId = state_.deviceId ? *state_.deviceId : device.identifierForVendor().value_or("");
  values.deviceModel = device.model();
  values.deviceSystem = device.systemName() + " " + device.systemVersion();
  values.breadcrumbs = encodedBreadcrumbs_.reportArray();
  // The caller holds stateMutex_, which keeps publish calls from overlapping, as CrashContext
  // requires.
  crashContext_.publish(values);
}

void NativeCrashLoggerModule::writeCrashReport(const CrashReport& report) {
  const int error = crashContext_.write(report);
  if (error == 0) return;
  // A signal report goes through the raw stderr writer, since this may be running inside a signal
  // handler; an exception report uses printLine.
  if (report.kind == CrashKind::Signal) {
    printLineFromSignal("Failed to write crash report: ", ::strerrordesc_np(error));
  } else {
    printLine(std::string("Failed to write crash report: ") + ::strerrordesc_np(error));
  }
}

}  // namespace tessaly
