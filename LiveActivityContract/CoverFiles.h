#pragma once
// Where covers live and how they are named: the framework saves a cover into
// the app group's shared container, under a plain file name that it puts in
// the activity state; the extension reads it from there by that name.
#include <string_view>

namespace liveactivity {

// The app group whose container the extension reads covers from. The
// framework writes there too (one app of its own has another group, which
// the extension does not read).
inline constexpr const char* kCoverAppGroup = "group.org.reactjs.native.Quorra.App.Marro";

// The cover-name rule: not empty, no path separator (nor NUL), neither "."
// nor "..", so that a name always stands for a file directly inside the
// container.
constexpr bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace liveactivity
