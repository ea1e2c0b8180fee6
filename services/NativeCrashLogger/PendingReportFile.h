#pragma once
// The crash logger's files outside the crash handler: removing the pending
// event once its upload is answered, and clearing what interrupted atomic
// writes left behind.
#include <filesystem>
#include <string_view>
#include <vector>

namespace tessaly {

// Removes the pending event file only while it still holds `posted`: a
// crash may write a new event while the old one is in flight, and that one
// must stay. The file is first moved aside (rename is atomic, so a report
// the handler renames into place at the same moment is never touched),
// compared there, and deleted when it is the posted event; otherwise it is
// moved back unless a newer event has arrived meanwhile. A process that
// dies in between leaves the event in "<file>.tmp-posted" (see
// restoreReportSetAside).
void removeReportIfUnchanged(const std::filesystem::path& reportFile, std::string_view posted);

// At start, before removeLeftoverTemporaries: an event that a dead upload
// left set aside goes back in place when no report is there (it may be one
// that was already posted: sending it twice beats losing a crash). With a
// report in place the aside file is older and goes.
void restoreReportSetAside(const std::filesystem::path& reportFile);

// Removes "<name>.tmp-*" files (temporaries of atomic writes that a crash
// cut short) of each of `files` in its folder. Only regular files and links
// are removed, never what a link points to.
void removeLeftoverTemporaries(const std::vector<std::filesystem::path>& files);

}  // namespace tessaly
