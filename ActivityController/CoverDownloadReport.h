#pragma once
// One attempt to bring a cover into the app-group container, and the
// dictionary form in which it is stored and handed to JavaScript (absent
// fields are left out, never null).
#include <cstdint>
#include <optional>
#include <string>

#include "ActivityController/CoverDownloadOutcome.h"
#include "ActivityController/CoverDownloadTrigger.h"
#include "platform/foundation/JsonFwd.h"

namespace tessaly {

struct CoverDownloadReport {
  // The trigger and the time are fixed when the report is made.
  CoverDownloadReport(CoverDownloadTrigger trigger, CoverDownloadOutcome outcome);

  CoverDownloadTrigger trigger;
  CoverDownloadOutcome outcome;
  std::optional<std::string> fileName;
  std::optional<std::string> activityId;
  std::optional<std::string> reason;
  std::optional<std::string> message;
  std::optional<std::int64_t> httpStatus;
  std::optional<std::int64_t> bytes;
  std::optional<std::int64_t> durationMs;
  std::optional<std::string> appState;
  bool replacedInvalidFile = false;
  std::optional<CoverDownloadTrigger> deferredFrom;
  std::int64_t occurredAt;  // ms since 1970
};

platform::Json reportDictionary(const CoverDownloadReport& report);

}  // namespace tessaly
