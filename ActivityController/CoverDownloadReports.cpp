/*
 * Keeps the report log in the standard user defaults. record appends under the lock and trims to
 * the newest kMaxCoverDownloadReports, and takeReports reads and removes under the same lock. The
 * onRecord callback lives in a ListenerSlot, so replacing or cancelling it can close the slot and
 * wait for a call in flight.
 */
#include "ActivityController/CoverDownloadReports.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/log/LogSink.h"

namespace tessaly {

CoverDownloadReports& CoverDownloadReports::shared() {
  // Heap-allocated and never deleted, so no static destructor runs for it.
  static CoverDownloadReports* reports = new CoverDownloadReports;
  return *reports;
}

void CoverDownloadReports::record(const CoverDownloadReport& report) {
  std::shared_ptr<Slot> onRecord;
  {
    platform::MutexLock guard(lock_);
    // Load, append and write run under one lock so concurrent records cannot lose each other's
    // entries; a stored value that is not an array of dictionaries is replaced by a log holding
    // only this report.
    std::vector<platform::Json> log = loadReports();
    log.push_back(reportDictionary(report));
    if (log.size() > kMaxCoverDownloadReports) {
      // Example: with 50 stored, the new one makes 51 and the single oldest entry is erased.
      log.erase(log.begin(), log.end() - static_cast<std::ptrdiff_t>(kMaxCoverDownloadReports));
    }
    if (auto error = platform::UserDefaults::standard().set(kCoverDownloadReportsKey, platform::Json(log))) {
      platform::systemLog("Failed to store a cover download report: " + error->description);
    }
    // The slot is copied under the lock and called after it is released, so the callback may
    // record again without deadlock.
    onRecord = onRecord_;
  }
  if (onRecord) onRecord->call();
}

std::vector<platform::Json> CoverDownloadReports::loadReports() const {
  const auto stored = platform::UserDefaults::standard().object(kCoverDownloadReportsKey);
  if (!stored || !stored->is_array()) return {};
  std::vector<platform::Json> reports;
  reports.reserve(stored->size());
  for (const auto& element : *stored) {
    // One element that is not a dictionary discards the whole log.
    if (!element.is_object()) return {};
    reports.push_back(element);
  }
  return reports;
}

std::vector<platform::Json> CoverDownloadReports::takeReports() {
  platform::MutexLock guard(lock_);
  std::vector<platform::Json> taken = loadReports();
  // Unremoved, the reports stay and come again with the next take.
  if (auto error = platform::UserDefaults::standard().remove(kCoverDownloadReportsKey)) {
    platform::systemLog("Failed to remove cover download reports: " + error->description);
  }
  return taken;
}

platform::Subscription CoverDownloadReports::setOnRecord(std::function<void()> onRecord) {
  auto slot = std::make_shared<Slot>(std::move(onRecord));
  std::shared_ptr<Slot> replaced;
  {
    platform::MutexLock guard(lock_);
    replaced = std::exchange(onRecord_, slot);
  }
  // Outside the lock: closing waits for a call of it in flight.
  if (replaced) replaced->close();
  // Holds the slot weakly: once it was replaced and released, cancelling does nothing; otherwise
  // clearOnRecord resets onRecord_ only while it is still this slot.
  return platform::Subscription([this, weak = std::weak_ptr<Slot>(slot)] {
    if (auto alive = weak.lock()) clearOnRecord(alive);
  });
}

void CoverDownloadReports::clearOnRecord(const std::shared_ptr<Slot>& slot) {
  {
    platform::MutexLock guard(lock_);
    if (onRecord_ == slot) onRecord_.reset();
  }
  // Closed even when a newer slot replaced it, so this callback never runs again.
  slot->close();
}

}  // namespace tessaly
