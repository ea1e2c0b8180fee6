#include "ActivityController/CoverDownloadReports.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/log/LogSink.h"

namespace tessaly {

CoverDownloadReports& CoverDownloadReports::shared() {
  static CoverDownloadReports* reports = new CoverDownloadReports;
  return *reports;
}

void CoverDownloadReports::record(const CoverDownloadReport& report) {
  std::function<void()> onRecord;
  {
    platform::MutexLock guard(lock_);
    std::vector<platform::Json> log = loadReports();
    log.push_back(reportDictionary(report));
    if (log.size() > kMaxCoverDownloadReports) {
      log.erase(log.begin(), log.end() - static_cast<std::ptrdiff_t>(kMaxCoverDownloadReports));
    }
    if (auto error = platform::UserDefaults::standard().set(kCoverDownloadReportsKey, platform::Json(log))) {
      platform::systemLog("Failed to store a cover download report: " + error->description);
    }
    onRecord = onRecord_;
  }
  if (onRecord) onRecord();
}

std::vector<platform::Json> CoverDownloadReports::loadReports() const {
  const auto stored = platform::UserDefaults::standard().object(kCoverDownloadReportsKey);
  if (!stored || !stored->is_array()) return {};
  std::vector<platform::Json> reports;
  reports.reserve(stored->size());
  for (const auto& element : *stored) {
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

void CoverDownloadReports::setOnRecord(std::function<void()> onRecord, const void* owner) {
  std::function<void()> replaced;  // released outside the lock
  platform::MutexLock guard(lock_);
  replaced = std::move(onRecord_);
  onRecord_ = std::move(onRecord);
  onRecordOwner_ = onRecord_ ? owner : nullptr;
}

void CoverDownloadReports::clearOnRecord(const void* owner) {
  std::function<void()> cleared;
  {
    platform::MutexLock guard(lock_);
    if (onRecordOwner_ != owner) return;
    cleared = std::move(onRecord_);
    onRecord_ = nullptr;
    onRecordOwner_ = nullptr;
  }
}

}  // namespace tessaly
