#include "services/NativeCrashLogger/PendingReportFile.h"

#include <linux/fs.h>

#include <cerrno>
#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/SandboxFileAccess.h"

namespace tessaly {

namespace {

std::filesystem::path asidePath(const std::filesystem::path& reportFile) {
  return reportFile.string() + ".tmp-posted";
}

// Puts the aside file back unless a report is in place, which is newer and
// stays (link fails rather than replace it). Without hard links, a rename
// when no report is there.
void putBack(const std::filesystem::path& aside, const std::filesystem::path& reportFile) {
  const int linked = platform::SandboxFileAccess::link(aside, reportFile);
  if (linked == 0 || linked == EEXIST || platform::FileManager::fileExists(reportFile)) {
    platform::SandboxFileAccess::remove(aside);
    return;
  }
  platform::SandboxFileAccess::rename(aside, reportFile, RENAME_NOREPLACE);
}

}  // namespace

void removeReportIfUnchanged(const std::filesystem::path& reportFile, std::string_view posted) {
  const std::filesystem::path aside = asidePath(reportFile);
  if (platform::SandboxFileAccess::rename(reportFile, aside) != 0) return;  // gone already
  const auto held = platform::FileManager::readFile(aside);
  if (held && *held == posted) {
    platform::SandboxFileAccess::remove(aside);
    return;
  }
  // A newer event: put it back, unless a still newer one is in place now.
  putBack(aside, reportFile);
}

void restoreReportSetAside(const std::filesystem::path& reportFile) {
  const std::filesystem::path aside = asidePath(reportFile);
  if (platform::FileManager::isRegularFile(aside)) putBack(aside, reportFile);
}

void removeLeftoverTemporaries(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) platform::FileManager::removeTemporariesOf(file);
}

}  // namespace tessaly
