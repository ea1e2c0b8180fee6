#pragma once
// The log of cover download reports: the newest 50, oldest first, in the
// standard user defaults, so it survives restarts until JavaScript consumes
// it. record() may be called from any thread; onRecord runs after each
// stored report, on the recording thread and outside the lock, so it may
// send an event or even record again.
#include <functional>
#include <mutex>
#include <vector>

#include "ActivityController/CoverDownloadReport.h"
#include "platform/foundation/Json.h"

namespace tessaly {

inline constexpr const char* kCoverDownloadReportsKey = "ActivityController.coverDownloadReports";
inline constexpr std::size_t kMaxCoverDownloadReports = 50;

class CoverDownloadReports {
public:
  static CoverDownloadReports& shared();

  void record(const CoverDownloadReport& report);

  // The stored dictionaries, oldest first; empty when the stored value is
  // not an array of dictionaries. Does not take lock(): a caller that must
  // read and change the log in one step holds it around the call.
  std::vector<platform::Json> loadReports() const;

  // Guards the stored log and onRecord. Not recursive.
  std::mutex& lock() { return lock_; }
  // Takes lock() itself. `owner` tells whose callback it is, so that an
  // owner clears only its own (a newer module instance may have set one).
  void setOnRecord(std::function<void()> onRecord, const void* owner = nullptr);
  void clearOnRecord(const void* owner);

private:
  CoverDownloadReports() = default;

  std::mutex lock_;
  std::function<void()> onRecord_;
  const void* onRecordOwner_ = nullptr;
};

}  // namespace tessaly
