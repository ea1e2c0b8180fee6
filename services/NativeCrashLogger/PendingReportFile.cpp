#include "services/NativeCrashLogger/PendingReportFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/foundation/FileManager.h"

namespace tessaly {

namespace {

std::filesystem::path asidePath(const std::filesystem::path& reportFile) {
  return reportFile.string() + ".tmp-posted";
}

// Puts the aside file back unless a report is in place, which is newer and
// stays (link fails rather than replace it). Without hard links, a rename
// when no report is there.
void putBack(const std::filesystem::path& aside, const std::filesystem::path& reportFile) {
  if (::link(aside.c_str(), reportFile.c_str()) == 0 || errno == EEXIST ||
      platform::FileManager::fileExists(reportFile)) {
    ::unlink(aside.c_str());
    return;
  }
  std::rename(aside.c_str(), reportFile.c_str());
}

}  // namespace

void removeReportIfUnchanged(const std::filesystem::path& reportFile, std::string_view posted) {
  const std::filesystem::path aside = asidePath(reportFile);
  if (std::rename(reportFile.c_str(), aside.c_str()) != 0) return;  // gone already
  const auto held = platform::FileManager::readFile(aside);
  if (held && *held == posted) {
    ::unlink(aside.c_str());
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
  for (const auto& file : files) {
    const std::string prefix = file.filename().string() + ".tmp-";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      const auto status = it->symlink_status(ec);
      if (ec) break;
      if (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status)) {
        std::error_code ignored;
        std::filesystem::remove(it->path(), ignored);
      }
    }
  }
}

}  // namespace tessaly
