#pragma once
// The log of cover download reports: the newest 50, oldest first, in the
// standard user defaults, so it survives restarts until JavaScript consumes
// it. record() may be called from any thread; onRecord runs after each
// stored report, on the recording thread and outside the lock, so it may
// send an event (the module sends kCoverDownloadReportEventName) or even
// record again.
#include <functional>
#include <vector>

#include "ActivityController/CoverDownloadReport.h"
#include "platform/foundation/JsonFwd.h"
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
  // not an array of dictionaries. A plain read: it does not take lock().
  std::vector<platform::Json> loadReports() const;
  // Reads and removes the stored log in one step, so a report recorded
  // meanwhile lands in this answer or in the next, never in both or neither.
  std::vector<platform::Json> takeReports() EXCLUDES(lock_);

  // Guards the stored log and onRecord. Not recursive.
  platform::Mutex& lock() RETURN_CAPABILITY(lock_) { return lock_; }
  // Takes lock() itself. `owner` tells whose callback it is, so that an
  // owner clears only its own (a newer module instance may have set one).
  void setOnRecord(std::function<void()> onRecord, const void* owner = nullptr) EXCLUDES(lock_);
  void clearOnRecord(const void* owner) EXCLUDES(lock_);

private:
  CoverDownloadReports() = default;

  platform::Mutex lock_;
  std::function<void()> onRecord_ GUARDED_BY(lock_);
  const void* onRecordOwner_ GUARDED_BY(lock_) = nullptr;
};

}  // namespace tessaly
