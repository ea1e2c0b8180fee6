/*
 * Maps each CoverDownloadTrigger to the raw string kept in reports and pending task descriptions,
 * and parses it back through the same table.
 */
#include "ActivityController/CoverDownloadTrigger.h"

#include "ActivityController/RawValueTable.h"

namespace tessaly {
namespace {

constexpr RawValueTable<CoverDownloadTrigger, 5> kTriggers{{
    {CoverDownloadTrigger::activityStarted, "activity_started"},
    {CoverDownloadTrigger::launch, "launch"},
    {CoverDownloadTrigger::foreground, "foreground"},
    {CoverDownloadTrigger::app, "app"},
    {CoverDownloadTrigger::backgroundSession, "background_session"},
}};

}  // namespace

std::string_view rawValue(CoverDownloadTrigger trigger) { return rawValueIn(kTriggers, trigger); }

// An unknown string gives no trigger, which baseReport turns into an empty deferredFrom.
std::optional<CoverDownloadTrigger> coverDownloadTrigger(std::string_view raw) {
  return caseForRawValue(kTriggers, raw);
}

}  // namespace tessaly
