// The cover download report log as a later start finds it in the user
// defaults: whatever value is stored there, reading, recording and taking
// the log work and keep it within its bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ActivityController/CoverDownloadReports.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::Sandbox::setRoot(platform::Sandbox::makeTemporaryRoot());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto json = platform::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  auto& reports = tessaly::CoverDownloadReports::shared();
  (void)platform::UserDefaults::standard().set(tessaly::kCoverDownloadReportsKey, *json);
  const auto before = reports.loadReports();
  reports.record(tessaly::CoverDownloadReport(tessaly::CoverDownloadTrigger::app, tessaly::CoverDownloadOutcome::failed));
  const auto taken = reports.takeReports();
  if (taken.empty() || taken.size() > tessaly::kMaxCoverDownloadReports) std::abort();
  if (taken.size() != std::min(before.size() + 1, tessaly::kMaxCoverDownloadReports)) std::abort();
  if (!reports.loadReports().empty()) std::abort();
  return 0;
}
