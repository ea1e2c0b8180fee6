#include "ActivityController/CoverDownloadReport.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Json.h"

namespace tessaly {

CoverDownloadReport::CoverDownloadReport(CoverDownloadTrigger trigger, CoverDownloadOutcome outcome)
    : trigger(trigger), outcome(outcome), occurredAt(platform::currentTimeMs()) {}

platform::Json reportDictionary(const CoverDownloadReport& report) {
  platform::Json dictionary{
      {"trigger", std::string(rawValue(report.trigger))},
      {"outcome", std::string(rawValue(report.outcome))},
      {"replacedInvalidFile", report.replacedInvalidFile},
      {"occurredAt", report.occurredAt},
  };
  auto put = [&](const char* key, const auto& field) {
    if (field) dictionary[key] = *field;
  };
  put("fileName", report.fileName);
  put("activityId", report.activityId);
  put("reason", report.reason);
  put("message", report.message);
  put("httpStatus", report.httpStatus);
  put("bytes", report.bytes);
  put("durationMs", report.durationMs);
  put("appState", report.appState);
  if (report.deferredFrom) dictionary["deferredFrom"] = std::string(rawValue(*report.deferredFrom));
  return dictionary;
}

}  // namespace tessaly
