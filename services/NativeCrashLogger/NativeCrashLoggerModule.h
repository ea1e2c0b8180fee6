#pragma once
// The JavaScript module "NativeCrashLogger": identifiers and breadcrumbs
// from the JavaScript layer, persisted in the caches directory; the crash
// handlers (see CrashCapture.h) that turn an uncaught exception or a fatal
// signal into "crash-report.json"; and the upload of that event on the next
// start or on "flush", reported as "onUpload" / "onUploadFailed".
//
// Threads: the JavaScript functions run on the module host's calling thread,
// the upload reply on the shared URL session's queue, the crash handlers on
// whichever thread crashed. `state_` is guarded by `stateMutex_`; every
// change republishes the crash context, which the handlers read without a
// lock. State file writes run one at a time on their own queue.
// Locks: `stateMutex_` and the process-wide ActiveModule's lock never nest;
// no event is sent and no file written while either is held.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/dispatch/SerialQueue.h"
#include "platform/locking/Mutex.h"
#include "platform/modulehost/Module.h"
#include "platform/net/URLSession.h"
#include "services/NativeCrashLogger/CrashContext.h"
#include "services/NativeCrashLogger/CrashReport.h"
#include "services/NativeCrashLogger/EncodedBreadcrumbs.h"
#include "services/NativeCrashLogger/ReporterState.h"

namespace tessaly {

inline constexpr const char* kCrashReportFileName = "crash-report.json";
inline constexpr const char* kStateFileName = "native-crash-logger-state.json";
inline constexpr std::size_t kMaxBreadcrumbs = 200;
// Bounds that keep the state file and every crash report far below what the
// next launch reads back (FileManager's read cap), whatever JavaScript
// sends: an identifier longer than kMaxIdentifierBytes or a breadcrumb
// whose JSON is longer than kMaxBreadcrumbBytes is refused with an error,
// and the oldest breadcrumbs go while the held ones' JSON array takes more
// than kMaxBreadcrumbsBytes (the count rule holds below that).
inline constexpr std::size_t kMaxIdentifierBytes = 4 * 1024;
inline constexpr std::size_t kMaxBreadcrumbBytes = 64 * 1024;
inline constexpr std::size_t kMaxBreadcrumbsBytes = 1024 * 1024;

class NativeCrashLoggerModule final : public platform::Module {
public:
  NativeCrashLoggerModule();
  ~NativeCrashLoggerModule() override;

  platform::ModuleDefinition definition() override;

  // Signal-safe: writes the report with the context prepared in advance.
  void writeCrashReport(const CrashReport& report);
  void uploadPendingReport();
  // True when the state reached the state file. The module's own callers
  // ignore a failure, as a save's errors are ignored without a message: the
  // in-memory state stays and the next save writes it whole. While the state
  // file is there but could not be read, a save reads it again first and
  // writes nothing when that fails too, so the file is never replaced by a
  // state made without it.
  [[nodiscard]] bool saveState() EXCLUDES(stateMutex_);
  // A file that does not decode leaves the state as it is (and the next save
  // replaces it). One that cannot be read (only ENOENT is no file) prints
  // "cannot read <path>: <reason>"; once a later read succeeds, its state is
  // taken with what was set meanwhile on top (identifiers set since win,
  // breadcrumbs added since follow its own).
  void loadState() EXCLUDES(stateMutex_);

  std::filesystem::path crashReportPath() const { return cachesDirectory_ / kCrashReportFileName; }
  std::filesystem::path stateFilePath() const { return cachesDirectory_ / kStateFileName; }

private:
  void create();
  void start(bool installSignalHandlers);
  void setIdentifiers(const platform::Json& identifiers) EXCLUDES(stateMutex_);
  void addBreadcrumb(const platform::Json& breadcrumb) EXCLUDES(stateMutex_);
  platform::Json debug() const EXCLUDES(stateMutex_);
  void publishCrashContextLocked() REQUIRES(stateMutex_);
  // Drops the oldest breadcrumbs while more than `maxCount` are held or
  // their text passes kMaxBreadcrumbsBytes.
  void trimBreadcrumbsLocked(std::size_t maxCount) REQUIRES(stateMutex_);
  void handleUploadReply(const std::string& posted, const std::optional<platform::URLResponse>& response,
                         const std::optional<platform::Error>& error) EXCLUDES(stateMutex_);
  std::shared_ptr<NativeCrashLoggerModule> self();
  class UploadClaim;
  void uploadCrashReport(std::string bytes, std::shared_ptr<const UploadClaim> claim);

  const std::filesystem::path cachesDirectory_;
  const std::shared_ptr<platform::SerialQueue> stateWriter_;
  std::string appVersion_;
  std::string appBundleId_;

  mutable platform::Mutex stateMutex_;
  // The identifiers; its breadcrumbs stay empty, the held ones are in
  // encodedBreadcrumbs_ with their texts.
  ReporterState state_ GUARDED_BY(stateMutex_);
  // The state file was there but could not be read.
  bool stateUnread_ GUARDED_BY(stateMutex_) = false;
  EncodedBreadcrumbs encodedBreadcrumbs_ GUARDED_BY(stateMutex_);
  // Published under stateMutex_ (publishing must not overlap); the crash
  // handlers read it without a lock (see CrashContext).
  CrashContext crashContext_;

  std::atomic<bool> isUploading_{false};
  std::atomic<bool> exceptionHandlerInstalled_{false};
  std::atomic<bool> signalHandlersInstalled_{false};
};

// Crashes the process by the chosen means, 0.1 s from now (see "forceCrash").
void forceCrash(const std::string& type);

}  // namespace tessaly
