#pragma once
// The context of a background cover download, carried across launches in the
// download task's description as JSON: {"fileName", "deferredFrom",
// "activityId" (left out when absent), "enqueuedAt" (seconds since 1970)}.
// Reading needs the first two as strings and "enqueuedAt" as a number;
// "activityId" may be missing or null; other keys are ignored. A description
// read back is used only when its "fileName" is a plain file name.
#include <optional>
#include <string>

namespace tessaly {

struct PendingCover {
  std::string fileName;
  std::string deferredFrom;
  std::optional<std::string> activityId;
  double enqueuedAt = 0;

  std::string encode() const;
  static std::optional<PendingCover> decode(const std::string& text);
};

}  // namespace tessaly
