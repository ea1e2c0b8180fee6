#include "ActivityController/CoverDownloadOutcome.h"

#include <array>
#include <utility>

namespace tessaly {
namespace {

constexpr std::array<std::pair<CoverDownloadOutcome, std::string_view>, 4> kOutcomes{{
    {CoverDownloadOutcome::downloaded, "downloaded"},
    {CoverDownloadOutcome::cached, "cached"},
    {CoverDownloadOutcome::deferred, "deferred"},
    {CoverDownloadOutcome::failed, "failed"},
}};

}  // namespace

std::string_view rawValue(CoverDownloadOutcome outcome) {
  for (const auto& [candidate, raw] : kOutcomes) {
    if (candidate == outcome) return raw;
  }
  return {};
}

std::optional<CoverDownloadOutcome> coverDownloadOutcome(std::string_view raw) {
  for (const auto& [candidate, text] : kOutcomes) {
    if (text == raw) return candidate;
  }
  return std::nullopt;
}

bool countsAsSuccess(CoverDownloadOutcome outcome) {
  return outcome == CoverDownloadOutcome::downloaded || outcome == CoverDownloadOutcome::cached;
}

}  // namespace tessaly
