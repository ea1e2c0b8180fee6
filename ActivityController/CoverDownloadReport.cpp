/*
 * Builds a cover download report stamped with the current time and turns it into the JSON
 * dictionary that is stored and sent to JavaScript. Each free-text field passes through
 * reportText, so it holds at most kMaxReportTextBytes.
 */
#include "ActivityController/CoverDownloadReport.h"

#include <string_view>

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Json.h"

namespace tessaly {

CoverDownloadReport::CoverDownloadReport(CoverDownloadTrigger trigger, CoverDownloadOutcome outcome)
    : trigger(trigger), outcome(outcome), occurredAt(platform::currentTimeMs()) {}

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; stepping past them keeps each cut on a sequence
// boundary.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string reportText(std::string text) {
  if (text.size() <= kMaxReportTextBytes) return text;
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026
  // Each end keeps at most half of what the ellipsis leaves, rounded down, so head, ellipsis and
  // tail together never exceed kMaxReportTextBytes.
  const std::size_t half = (kMaxReportTextBytes - kEllipsis.size()) / 2;
  std::size_t headEnd = half;
  while (headEnd > 0 && isContinuationByte(text[headEnd])) --headEnd;
  std::size_t tailStart = text.size() - half;
  while (tailStart < text.size() && isContinuationByte(text[tailStart])) ++tailStart;
  std::string shortened = text.substr(0, headEnd);
  shortened += kEllipsis;
  shortened.append(text, tailStart);
  return shortened;
}

platform::Json reportDictionary(const CoverDownloadReport& report) {
  platform::Json dictionary{
      {"trigger", std::string(rawValue(report.trigger))},
      {"outcome", std::string(rawValue(report.outcome))},
      {"replacedInvalidFile", report.replacedInvalidFile},
      {"occurredAt", report.occurredAt},
  };
  // Optional fields are written only when set, so absent values are left out instead of being
  // stored as null.
  auto put = [&](const char* key, const auto& field) {
    if (field) dictionary[key] = *field;
  };
  auto putText = [&](const char* key, const std::optional<std::string>& field) {
    if (field) dictionary[key] = reportText(*field);
  };
  putText("fileName", report.fileName);
  putText("activityId", report.activityId);
  putText("reason", report.reason);
  putText("message", report.message);
  put("httpStatus", report.httpStatus);
  put("bytes", report.bytes);
  put("durationMs", report.durationMs);
  putText("appState", report.appState);
  // Stored as the trigger's raw string, the same form as "trigger".
  if (report.deferredFrom) dictionary["deferredFrom"] = std::string(rawValue(*report.deferredFrom));
  return dictionary;
}

}  // namespace tessaly
