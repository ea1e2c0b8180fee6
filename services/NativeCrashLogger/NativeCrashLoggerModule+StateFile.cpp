// The state file: identifiers and breadcrumbs saved one write at a time,
// and read back (late, too) at the start.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"
#include "services/NativeCrashLogger/PrintLine.h"

namespace tessaly {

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
  std::vector<EncodedBreadcrumbs::Texts> later;
  if (merge) {
    // Read late: what was set while the file could not be read goes on top.
    for (auto field : {&ReporterState::userId, &ReporterState::deviceId, &ReporterState::visitId,
                       &ReporterState::visitorId}) {
      if (state_.*field) (*decoded).*field = state_.*field;
    }
    later.assign(encodedBreadcrumbs_.texts().begin(), encodedBreadcrumbs_.texts().end());
  }
  encodedBreadcrumbs_.assign(decoded->breadcrumbs);
  for (auto& texts : later) encodedBreadcrumbs_.append(std::move(texts));
  state_ = std::move(*decoded);
  state_.breadcrumbs.clear();
  trimBreadcrumbsLocked(SIZE_MAX);
  publishCrashContextLocked();
}

}  // namespace tessaly
