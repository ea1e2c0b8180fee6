#include "ActivityController/CoverDownloadTrigger.h"

#include <array>
#include <utility>

namespace tessaly {
namespace {

constexpr std::array<std::pair<CoverDownloadTrigger, std::string_view>, 5> kTriggers{{
    {CoverDownloadTrigger::activityStarted, "activity_started"},
    {CoverDownloadTrigger::launch, "launch"},
    {CoverDownloadTrigger::foreground, "foreground"},
    {CoverDownloadTrigger::app, "app"},
    {CoverDownloadTrigger::backgroundSession, "background_session"},
}};

}  // namespace

std::string_view rawValue(CoverDownloadTrigger trigger) {
  for (const auto& [candidate, raw] : kTriggers) {
    if (candidate == trigger) return raw;
  }
  return {};
}

std::optional<CoverDownloadTrigger> coverDownloadTrigger(std::string_view raw) {
  for (const auto& [candidate, text] : kTriggers) {
    if (text == raw) return candidate;
  }
  return std::nullopt;
}

}  // namespace tessaly
