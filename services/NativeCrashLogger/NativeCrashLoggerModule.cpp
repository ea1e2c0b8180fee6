#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/crash/PlatformArray.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SandboxFileAccess.h"
#include "platform/foundation/UUID.h"
#include "platform/log/LogSink.h"
#include "platform/modulehost/ModuleException.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "services/NativeCrashLogger/CrashCapture.h"
#include "services/NativeCrashLogger/EventEndpoint.h"
#include "services/NativeCrashLogger/PendingReportFile.h"

namespace tessaly {
namespace {

using platform::Json;
using platform::ValueType;
using namespace std::chrono_literals;

constexpr auto kForcedCrashDelay = 100ms;
constexpr double kUploadTimeoutSeconds = 60.0;
// The whole upload, however steadily a server drips its reply, ends within
// this; it then fails as timed out, as a transport error, and the event
// stays for the next start or "flush".
constexpr double kUploadTotalSeconds = 120.0;

std::string lowercaseUUID() {
  std::string text = platform::makeUUIDString();
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void printLine(const std::string& text) {
  platform::standardOutput("[NativeCrashLogger] " + text);
}

// A signal handler cannot use the log sinks (they lock and allocate), and
// standard output may carry a program's own protocol: straight to stderr.
void printLineFromSignal(const char* text, const char* detail) {
  const char* parts[] = {"[NativeCrashLogger] ", text, detail, "\n"};
  for (const char* part : parts) {
    std::size_t left = std::strlen(part);
    while (left > 0) {
      const ssize_t n = ::write(STDERR_FILENO, part, left);
      if (n <= 0) return;
      part += n;
      left -= static_cast<std::size_t>(n);
    }
  }
}

// Ends a background task once, from whichever side gets there first: the
// upload reply or the system's expiration.
struct BackgroundTaskHolder {
  std::atomic<platform::BackgroundTaskIdentifier> identifier{platform::kInvalidBackgroundTask};
  void end() {
    const auto id = identifier.exchange(platform::kInvalidBackgroundTask);
    if (id != platform::kInvalidBackgroundTask) platform::Application::shared().endBackgroundTask(id);
  }
};

}  // namespace

NativeCrashLoggerModule::NativeCrashLoggerModule()
    : cachesDirectory_(platform::FileManager::cachesDirectory()),
      stateWriter_(platform::SerialQueue::make("com.tessaly.crash-logger.state")),
      crashContext_(cachesDirectory_ / kCrashReportFileName) {
  appVersion_ = platform::Bundle::main().shortVersionString().value_or("");
  appBundleId_ = platform::Bundle::main().bundleIdentifier().value_or("com.marro");
  platform::MutexLock lock(stateMutex_);
  publishCrashContextLocked();
}

NativeCrashLoggerModule::~NativeCrashLoggerModule() { activeModule.release(this); }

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
  std::call_once(leftovers, [this] {
    restoreReportSetAside(crashReportPath());
    removeLeftoverTemporaries({stateFilePath(), crashReportPath()});
  });
  activeModule.set(self());
  loadState();
  uploadPendingReport();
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
  if (!exceptionHandlerInstalled_.load()) {
    installUncaughtExceptionHandler();
    exceptionHandlerInstalled_.store(true);
  }
}

void NativeCrashLoggerModule::setIdentifiers(const Json& identifiers) {
  for (auto it = identifiers.begin(); it != identifiers.end(); ++it) {
    if (!it->is_string()) throw platform::ModuleException("ERR_ARGUMENT_TYPE", "identifiers must be strings");
  }
  // Only what is kept goes into every report; other keys are ignored, whatever their size.
  for (const char* key : {"userId", "visitorId", "visitId"}) {
    auto it = identifiers.find(key);
    if (it != identifiers.end() && it->get_ref<const std::string&>().size() > kMaxIdentifierBytes) {
      throw platform::ModuleException("ERR_ARGUMENT_SIZE", "identifiers must be at most " +
                                                               std::to_string(kMaxIdentifierBytes) + " bytes long");
    }
  }
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = identifiers.find(key);
    if (it == identifiers.end()) return std::nullopt;
    return it->get<std::string>();
  };
  platform::MutexLock lock(stateMutex_);
  state_.userId = text("userId").value_or("unknown");
  state_.visitorId = text("visitorId");
  state_.visitId = text("visitId");
  publishCrashContextLocked();
}

void NativeCrashLoggerModule::addBreadcrumb(const Json& breadcrumb) {
  Breadcrumb crumb = toAnyCodable(breadcrumb);
  if (crumb.find("ts") == crumb.end()) crumb.emplace("ts", AnyCodable(platform::currentTimeMs()));
  auto entry = EncodedBreadcrumbs::encode(std::move(crumb));
  if (entry.texts.largest() > kMaxBreadcrumbBytes) {
    throw platform::ModuleException("ERR_ARGUMENT_SIZE", "a breadcrumb must take at most " +
                                                             std::to_string(kMaxBreadcrumbBytes) + " bytes as JSON");
  }
  {
    platform::MutexLock lock(stateMutex_);
    encodedBreadcrumbs_.append(std::move(entry));
    trimBreadcrumbsLocked(kMaxBreadcrumbs);
    publishCrashContextLocked();
  }
  (void)saveState();  // a failed save is ignored (see saveState)
}

Json NativeCrashLoggerModule::debug() const {
  // Of what stands at the report's path itself: a link there is never
  // followed, and only a regular file has a report's size.
  const auto report = platform::SandboxFileAccess::status(crashReportPath());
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
  values.eventId = lowercaseUUID();
  values.visitId = state_.visitId ? *state_.visitId : lowercaseUUID();
  values.visitorId = state_.visitorId ? *state_.visitorId : lowercaseUUID();
  values.userId = state_.userId.value_or("unknown");
  values.appVersion = appVersion_;
  values.appBundleId = appBundleId_;
  values.deviceId = state_.deviceId ? *state_.deviceId : device.identifierForVendor().value_or("");
  values.deviceModel = device.model();
  values.deviceSystem = device.systemName() + " " + device.systemVersion();
  values.breadcrumbs = encodedBreadcrumbs_.reportArray();
  crashContext_.publish(values);
}

void NativeCrashLoggerModule::trimBreadcrumbsLocked(std::size_t maxCount) {
  const std::size_t excess = encodedBreadcrumbs_.oldestBeyond(maxCount, kMaxBreadcrumbsBytes);
  if (excess > 0) encodedBreadcrumbs_.dropOldest(excess);
}

void NativeCrashLoggerModule::writeCrashReport(const CrashReport& report) {
  const int error = crashContext_.write(report);
  if (error == 0) return;
  if (report.kind == CrashKind::Signal) {
    printLineFromSignal("Failed to write crash report: ", ::strerrordesc_np(error));
  } else {
    printLine(std::string("Failed to write crash report: ") + ::strerrordesc_np(error));
  }
}

bool NativeCrashLoggerModule::saveState() {
  // Each save encodes the state as it is when the save runs; saves run one
  // at a time, so the file always ends with the newest state, and the write
  // happens outside the state lock. A failed write leaves the previous file
  // whole; the callers go on without a message and the next save tries again.
  bool written = false;
  stateWriter_->sync([this, &written] {
    bool unread = false;
    {
      platform::MutexLock lock(stateMutex_);
      unread = stateUnread_;
    }
    if (unread) {
      loadState();
      platform::MutexLock lock(stateMutex_);
      if (stateUnread_) return;
    }
    std::string bytes;
    {
      platform::MutexLock lock(stateMutex_);
      bytes = state_.encodeText(encodedBreadcrumbs_.stateArray());
    }
    // No fsync: the file is context for a later report, saved on every
    // breadcrumb, and the rename alone keeps it whole.
    written = platform::FileManager::writeAtomically(stateFilePath(), bytes, platform::WriteDurability::Unsynced);
  });
  return written;
}

void NativeCrashLoggerModule::loadState() {
  const auto path = stateFilePath();
  const platform::FileRead read = platform::FileManager::read(path);
  if (!read.bytes) {
    if (!read.failed()) return;
    printLine("cannot read " + path.string() + ": " + ::strerrordesc_np(read.error));
    platform::MutexLock lock(stateMutex_);
    stateUnread_ = true;
    return;
  }
  bool merge = false;
  {
    platform::MutexLock lock(stateMutex_);
    merge = std::exchange(stateUnread_, false);
  }
  auto json = platform::parseJson(*read.bytes);
  if (!json) return;
  auto decoded = ReporterState::decode(*json);
  if (!decoded) return;
  // A file written before the bounds held: identifiers that are too long
  // would go into every report, so it is not loaded; breadcrumbs beyond
  // the size bound go oldest first, as they would have when added.
  for (const auto* identifier : {&decoded->userId, &decoded->deviceId, &decoded->visitId, &decoded->visitorId}) {
    if (*identifier && (*identifier)->size() > kMaxIdentifierBytes) return;
  }
  platform::MutexLock lock(stateMutex_);
  std::vector<EncodedBreadcrumbs::Entry> later;
  if (merge) {
    // Read late: what was set while the file could not be read goes on top.
    for (auto field : {&ReporterState::userId, &ReporterState::deviceId, &ReporterState::visitId,
                       &ReporterState::visitorId}) {
      if (state_.*field) (*decoded).*field = state_.*field;
    }
    later.assign(encodedBreadcrumbs_.entries().begin(), encodedBreadcrumbs_.entries().end());
  }
  encodedBreadcrumbs_.assign(std::move(decoded->breadcrumbs));
  for (auto& entry : later) encodedBreadcrumbs_.append(std::move(entry));
  state_ = std::move(*decoded);
  state_.breadcrumbs.clear();
  trimBreadcrumbsLocked(SIZE_MAX);
  publishCrashContextLocked();
}

// The module's one upload at a time: taken before the report is read, given
// up when the last copy goes, whichever way the upload ends. It holds the
// module, so the flag outlives it.
class NativeCrashLoggerModule::UploadClaim {
public:
  explicit UploadClaim(std::shared_ptr<NativeCrashLoggerModule> module) : module_(std::move(module)) {}
  ~UploadClaim() { module_->isUploading_.store(false); }
  UploadClaim(const UploadClaim&) = delete;
  UploadClaim& operator=(const UploadClaim&) = delete;

private:
  const std::shared_ptr<NativeCrashLoggerModule> module_;
};

void NativeCrashLoggerModule::uploadPendingReport() {
  // Claimed up front so that two callers cannot both start an upload.
  bool idle = false;
  if (!isUploading_.compare_exchange_strong(idle, true)) return;
  auto claim = std::make_shared<const UploadClaim>(self());
  const auto path = crashReportPath();
  if (!platform::FileManager::fileExists(path)) return;
  auto bytes = platform::FileManager::readFile(path);
  if (!bytes) {
    claim.reset();
    sendEvent("onUploadFailed", Json::object());
    return;
  }
  if (bytes->empty()) return;
  uploadCrashReport(std::move(*bytes), std::move(claim));
}

void NativeCrashLoggerModule::uploadCrashReport(std::string bytes, std::shared_ptr<const UploadClaim> claim) {
  auto url = eventEndpointURL();
  if (!url) return;
  platform::URLRequest request(*url);
  request.httpMethod = "POST";
  request.setValue("application/json", "Content-Type");
  auto posted = std::make_shared<const std::string>(bytes);
  request.httpBody = std::move(bytes);
  request.timeoutInterval = kUploadTimeoutSeconds;
  request.totalTimeoutInterval = kUploadTotalSeconds;
  // Private data for one configured host: no redirect to another scheme or host.
  request.redirectPolicy = platform::URLRedirectPolicy::SameOrigin;
  request.cachePolicy = platform::URLRequestCachePolicy::UseProtocolCachePolicy;
  request.additionalTrustAnchorsFile = eventTrustedCertificatesFile();

  // The upload goes on when the task expires; only the reply ends it otherwise.
  auto backgroundTask = std::make_shared<BackgroundTaskHolder>();
  backgroundTask->identifier.store(platform::Application::shared().beginBackgroundTask(
      "crash-upload", [backgroundTask] { backgroundTask->end(); }));

  auto task = platform::URLSession::shared().dataTask(
      std::move(request), [self = self(), backgroundTask, posted, claim = std::move(claim)](
                              std::optional<std::string>, std::optional<platform::URLResponse> response,
                              std::optional<platform::Error> error) mutable {
        self->handleUploadReply(*posted, response, error);
        backgroundTask->end();
        claim.reset();
      });
  task->resume();
}

void NativeCrashLoggerModule::handleUploadReply(const std::string& posted,
                                                const std::optional<platform::URLResponse>& response,
                                                const std::optional<platform::Error>& error) {
  if (error) {
    sendEvent("onUploadFailed", Json{{"error", error->description}});
    return;
  }
  if (!response || !response->isHTTP()) return;
  const int status = *response->statusCode;
  // A report written since the upload began stays.
  removeReportIfUnchanged(crashReportPath(), posted);
  if (status >= 200 && status <= 299) {
    sendEvent("onUpload", Json{{"ok", true}, {"status", status}});
    {
      platform::MutexLock lock(stateMutex_);
      encodedBreadcrumbs_.clear();
      publishCrashContextLocked();
    }
    (void)saveState();  // a failed save is ignored (see saveState)
  } else {
    sendEvent("onUploadFailed", Json{{"status", status}, {"error", "Server returned " + std::to_string(status)}});
  }
}

void forceCrash(const std::string& type) {
  printLine("forceCrash invoked with type=" + type);
  if (type == "exception" || type == "array_bounds") {
    platform::MainQueue::shared().postAfter(kForcedCrashDelay, [type] {
      printLine("executing exception crash on main thread: " + type);
      if (type == "exception") {
        platform::raisePlatformException(platform::kGenericExceptionName, "Forced exception for testing");
      } else {
        const platform::PlatformArray<Json> empty;
        (void)empty.objectAtIndex(999);
      }
      std::abort();
    });
    return;
  }
  platform::Executor::shared().postAfter(kForcedCrashDelay, [type] {
    printLine("executing signal/fatal crash on background: " + type);
    if (type == "null_pointer") {
      std::raise(SIGSEGV);
    } else if (type == "abort") {
      std::abort();
    } else {
      platform::fatalError("Forced crash");
    }
  });
}

}  // namespace tessaly
