#pragma once
// Brings cover images, given by URL, into the root of the app-group container
// as files named by the URL's last path component. Downloads run in the
// foreground with the store's own URL session under a background task; a
// download that is interrupted goes to the background cover session and is
// reported as deferred. One download per file name runs at a time, shared by
// every caller; the scans at launch and on return to the foreground reuse a
// failure younger than 60 seconds. Every attempt ends in a report, except
// those that the report rules drop.
//
// Threads: download() is an `await`: call it from a task (never from the
// main thread, which it needs for the application state and the background
// task). lock_ guards inFlight_ and lastFailures_ only and is held for single
// lookups and updates, never while waiting, downloading, touching files or
// recording. The static helpers are safe from any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ActivityController/CoverAttempt.h"
#include "ActivityController/CoverDownloadResult.h"
#include "ActivityController/CoverDownloadTrigger.h"
#include "platform/dispatch/AsyncValue.h"
#include "platform/dispatch/ThreadRestriction.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/locking/Mutex.h"
#include "platform/net/URLResponse.h"
#include "platform/net/URLSession.h"

namespace tessaly {

inline constexpr double kCoverRequestTimeoutSeconds = 15.0;
inline constexpr double kCoverResourceTimeoutSeconds = 20.0;
// Covers are small pictures: every download of one, in the foreground and in
// the background session, carries this bound in its request, and a larger
// reply fails with the reason "too_large" (it is not handed over).
inline constexpr std::int64_t kMaxCoverDownloadBytes = 32LL * 1024 * 1024;
inline constexpr std::int64_t kFailureReuseWindowMs = 60'000;

class CoverStore {
public:
  static CoverStore& shared();

  // Never from the main thread (see above).
  NOT_ON_MAIN_THREAD CoverDownloadResult download(const std::string& urlString, CoverDownloadTrigger trigger,
                               const std::optional<std::string>& activityId) EXCLUDES(lock_);

  // The session's two time-outs, in seconds (tests shorten them).
  void setTimeouts(double request, double resource);

  static std::optional<std::string> coverFileName(const platform::URL& url);
  static std::optional<std::filesystem::path> destinationPath(const std::string& fileName);
  static CoverSave saveDownloadedCover(const std::filesystem::path& location,
                                       const std::optional<platform::URLResponse>& response,
                                       const std::filesystem::path& destination);
  static bool isDecodableImage(const std::filesystem::path& file);
  static CoverAttempt mapDownloadError(const platform::Error& error);
  // A download that could not make or write its file (a full disk).
  static bool isFileWriteError(const platform::Error& error);
  // A reply larger than kMaxCoverDownloadBytes, and the message for it.
  static bool isTooLargeError(const platform::Error& error);
  static std::string tooLargeMessage();
  // A request for a cover, with the cover's size bound.
  static platform::URLRequest coverRequest(const platform::URL& url);
  static std::string networkMessage(const platform::Error& error);

private:
  struct Failure {
    std::int64_t atMs;
    CoverDownloadResult result;
  };
  using InFlight = platform::AsyncValue<CoverDownloadResult>;

  CoverStore();
  CoverDownloadResult attempt(const platform::URL& url, const std::string& fileName, CoverDownloadTrigger trigger,
                              const std::optional<std::string>& activityId);
  CoverAttempt foregroundDownload(const platform::URL& url, const std::filesystem::path& destination,
                                  std::function<void()> handOver);

  const std::shared_ptr<platform::URLSession> session_;
  platform::Mutex lock_;
  std::map<std::string, std::shared_ptr<InFlight>> inFlight_ GUARDED_BY(lock_);
  std::map<std::string, Failure> lastFailures_ GUARDED_BY(lock_);
};

}  // namespace tessaly
