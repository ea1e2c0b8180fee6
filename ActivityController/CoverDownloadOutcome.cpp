/*
 * Maps each CoverDownloadOutcome to the raw string stored in reports and back through one table,
 * and decides which outcomes count as success.
 */
#include "ActivityController/CoverDownloadOutcome.h"

#include "ActivityController/RawValueTable.h"

namespace tessaly {
namespace {

constexpr RawValueTable<CoverDownloadOutcome, 4> kOutcomes{{
    {CoverDownloadOutcome::downloaded, "downloaded"},
    {CoverDownloadOutcome::cached, "cached"},
    {CoverDownloadOutcome::deferred, "deferred"},
    {CoverDownloadOutcome::failed, "failed"},
}};

}  // namespace

std::string_view rawValue(CoverDownloadOutcome outcome) { return rawValueIn(kOutcomes, outcome); }

std::optional<CoverDownloadOutcome> coverDownloadOutcome(std::string_view raw) {
  return caseForRawValue(kOutcomes, raw);
}

// Only downloaded and cached succeed; deferred and failed do not, which
// CoverDownloadResult::succeeded relies on.
bool countsAsSuccess(CoverDownloadOutcome outcome) {
  return outcome == CoverDownloadOutcome::downloaded || outcome == CoverDownloadOutcome::cached;
}

}  // namespace tessaly
