#pragma once
// How a cover download ended. downloaded and cached count as success.
#include <optional>
#include <string_view>

namespace tessaly {

enum class CoverDownloadOutcome { downloaded, cached, deferred, failed };

std::string_view rawValue(CoverDownloadOutcome outcome);
std::optional<CoverDownloadOutcome> coverDownloadOutcome(std::string_view raw);
bool countsAsSuccess(CoverDownloadOutcome outcome);

}  // namespace tessaly
