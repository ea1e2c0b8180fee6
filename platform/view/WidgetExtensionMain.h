#pragma once
// The entry point through which the system starts a widget extension program.
// One run presents one running live activity:
//
//   <program> --sandbox <dir> --surface lockScreen|dynamicIsland [--stale]
//             [--now <ms since 1970>] [--text] [--attributes <type name>]
//
// Standard input carries the activity's content state as JSON, in the coding
// of the attributes type's content state. Standard output gets the
// presentation as one line of compact JSON ({"lockScreen": ...} or
// {"dynamicIsland": ...}), or its text dump with --text. Every line the
// extension writes to the system log goes to standard error as one JSON line
// {"log": {"sink": "system", "line": "..."}}.
//
// --sandbox sets the process's sandbox root; --now installs a manual clock at
// that wall time (otherwise the real clock runs). Without --attributes the
// bundle's first configuration presents the activity.
//
// Standard input is read up to kMaxContentStateInputBytes, four times what
// the system lets a content state take: more is refused unread.
//
// Exit status 0 on success; 2, with a message on standard error, for a bad
// command line, a content state that cannot be read or is over the bound,
// or no configuration for the attributes type. Runs on the calling (main)
// thread.
#include <cstddef>
#include <iosfwd>

#include "platform/view/WidgetBundle.h"

namespace platform::view {

inline constexpr int kExtensionUsageError = 2;
inline constexpr std::size_t kMaxContentStateInputBytes = 16 * 1024;

int runWidgetExtension(const WidgetBundle& bundle, int argc, const char* const* argv, std::istream& in,
                       std::ostream& out, std::ostream& err);

// runWidgetExtension over the process's standard streams.
int widgetExtensionMain(const WidgetBundle& bundle, int argc, char** argv);

}  // namespace platform::view
