#pragma once
// What the cover store gives its callers: the cover's file name in the
// container (absent when the URL gave none), how the download ended, and the
// report's message (absent on success).
#include <optional>
#include <string>

#include "ActivityController/CoverDownloadOutcome.h"

namespace tessaly {

struct CoverDownloadResult {
  std::optional<std::string> fileName;
  CoverDownloadOutcome outcome = CoverDownloadOutcome::failed;
  std::optional<std::string> message;

  bool succeeded() const { return countsAsSuccess(outcome); }
  bool operator==(const CoverDownloadResult&) const = default;
};

}  // namespace tessaly
