#pragma once
// Everything a crash report needs besides the crash itself, prepared while
// the process is healthy: the envelope's values and the report's shared
// values as finished JSON text, the file paths, and a buffer large enough
// for the whole event. A crash handler then only copies bytes into that
// buffer and writes it with openat, write, fsync and renameat, in the report's
// folder as the sandbox's file access resolved it (never through a link).
//
// Two snapshots take turns: publish() fills the one not in use and then
// makes it current with one atomic store, so a handler on any thread always
// reads a complete snapshot. Once a crash is being handled (freezeAll())
// publishing stops, so the snapshot a handler reads is never overwritten
// under it. publish() is for ordinary code and its calls must not overlap;
// write() is safe inside a signal handler.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/crash/CallStack.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/SandboxFileAccess.h"
#include "services/NativeCrashLogger/CrashReport.h"

namespace tessaly {

struct CrashContextValues {
  std::string eventId;
  std::string visitId;
  std::string visitorId;
  std::string userId;
  std::string appVersion;
  std::string appBundleId;
  std::string deviceId;
  std::string deviceModel;
  std::string deviceSystem;
  std::string breadcrumbs = "[]";  // JSON text of the array, unwrapped, in order
};

class CrashContext {
public:
  explicit CrashContext(const std::filesystem::path& reportFile);
  CrashContext(const CrashContext&) = delete;
  CrashContext& operator=(const CrashContext&) = delete;

  void publish(const CrashContextValues& values);
  // Builds {"event": envelope} for the report and writes it atomically to
  // the report file. Returns 0 or the errno of the step that failed.
  int write(const CrashReport& report) const;

  static void freezeAll();

  // Room kept for a signal report's own values: every frame line escaped at
  // its longest, plus the message, the thread name and the keys.
  static constexpr std::size_t kSignalReserve = kMaxSignalFrames * (64 + 6 * platform::kMaxModuleNameLength) + 4096;

private:
  struct Snapshot {
    std::string head;    // envelope members before "timestamp"
    std::string common;  // report members shared by both kinds
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
  };

  const std::shared_ptr<const platform::SandboxFileAccess::Place> reportPlace_;
  Snapshot snapshots_[2];
  std::atomic<const Snapshot*> current_{nullptr};
};

}  // namespace tessaly
