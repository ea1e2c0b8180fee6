#pragma once
// One attempt to bring a cover into the app-group container, and the
// dictionary form in which it is stored and handed to JavaScript (absent
// fields are left out, never null).
#include <cstddef>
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

// The most bytes a text of a report dictionary holds. A longer one (a
// message that repeats a huge URL text, a file name no file can have)
// keeps its beginning and its end around "…", so that the 50 stored reports
// stay small beside everything else in the user defaults.
inline constexpr std::size_t kMaxReportTextBytes = 2048;

// `text` as a report dictionary holds it: itself when it is short enough,
// otherwise its first and last bytes (whole UTF-8 sequences) around "…",
// kMaxReportTextBytes in all at most.
std::string reportText(std::string text);

platform::Json reportDictionary(const CoverDownloadReport& report);

}  // namespace tessaly
