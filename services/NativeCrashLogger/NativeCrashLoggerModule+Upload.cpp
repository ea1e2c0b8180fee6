// The upload of a pending crash report: one at a time, within a background
// task, and the report removed once the server has it.
#include <atomic>
#include <utility>

#include "platform/foundation/FileManager.h"
#include "platform/uikit/Application.h"
#include "services/NativeCrashLogger/EventEndpoint.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"
#include "services/NativeCrashLogger/PendingReportFile.h"

namespace tessaly {
namespace {

using platform::Json;

constexpr double kUploadTimeoutSeconds = 60.0;
// The whole upload, however steadily a server drips its reply, ends within
// this; it then fails as timed out, as a transport error, and the event
// stays for the next start or "flush".
constexpr double kUploadTotalSeconds = 120.0;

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

}  // namespace tessaly
