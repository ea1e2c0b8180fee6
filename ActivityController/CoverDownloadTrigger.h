#pragma once
// What caused a cover download. The raw values are stored in reports and
// task descriptions, so they never change.
#include <optional>
#include <string_view>

namespace tessaly {

enum class CoverDownloadTrigger { activityStarted, launch, foreground, app, backgroundSession };

std::string_view rawValue(CoverDownloadTrigger trigger);
// Exact match, case included.
std::optional<CoverDownloadTrigger> coverDownloadTrigger(std::string_view raw);

}  // namespace tessaly
