#pragma once
// The log of cover download reports: the newest 50, oldest first, in the
// standard user defaults, so it survives restarts until JavaScript consumes
// it. record() may be called from any thread; the onRecord callback runs
// after each stored report, on the recording thread and outside the lock, so
// it may send an event (the module sends kCoverDownloadReportEventName) or
// even record again. One callback is set at a time: a newer one replaces it.
// Once the Subscription that set it is cancelled (or the callback replaced),
// it never runs again; the cancel waits for a call in flight on another
// thread.
#include <functional>
#include <memory>
#include <vector>

#include "ActivityController/CoverDownloadReport.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/ListenerSlot.h"
#include "platform/foundation/Subscription.h"
#include "platform/locking/Mutex.h"

namespace tessaly {

inline constexpr const char* kCoverDownloadReportsKey = "ActivityController.coverDownloadReports";
inline constexpr const char* kCoverDownloadReportEventName = "onCoverDownloadReport";
inline constexpr std::size_t kMaxCoverDownloadReports = 50;

class CoverDownloadReports {
public:
  static CoverDownloadReports& shared();

  void record(const CoverDownloadReport& report) EXCLUDES(lock_);

  // The stored dictionaries, oldest first; empty when the stored value is
  // not an array of dictionaries. A plain read: it does not take the lock.
  std::vector<platform::Json> loadReports() const;
  // Reads and removes the stored log in one step, so a report recorded
  // meanwhile lands in this answer or in the next, never in both or neither.
  std::vector<platform::Json> takeReports() EXCLUDES(lock_);

  // Sets the callback; cancelling the Subscription clears it, unless a
  // newer one has replaced it meanwhile.
  [[nodiscard]] platform::Subscription setOnRecord(std::function<void()> onRecord) EXCLUDES(lock_);

  // Guards the stored log and the callback. For tests that hold it.
  platform::Mutex& lockForTesting() RETURN_CAPABILITY(lock_) { return lock_; }

private:
  using Slot = platform::ListenerSlot<>;

  CoverDownloadReports() = default;
  void clearOnRecord(const std::shared_ptr<Slot>& slot) EXCLUDES(lock_);

  platform::Mutex lock_;
  std::shared_ptr<Slot> onRecord_ GUARDED_BY(lock_);
};

}  // namespace tessaly
