#pragma once
// The view tree written out: as JSON (what the system reads back from the
// extension) and as an indented text dump for people. Lengths are numbers,
// an unbounded length is the string "infinity", a value left to the platform
// (default spacing, no minimum length) is null. Image files are named by
// their file name only, so that output does not depend on the sandbox folder.
// ViewJsonText.h writes the same JSON text straight from the tree.
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "platform/view/View.h"

namespace platform::view {

Json toJson(const View& view);
Json toJson(const Color& color);
Json toJson(const Modifier& modifier);
Json lengthJson(std::optional<double> length);
Json toJson(EdgeSet edges);  // "all" or the list of edge names

// One line per view and per modifier, children indented by two spaces.
std::string dumpText(const View& view, int indent = 0);
std::string describe(const Color& color);
std::string describe(const Modifier& modifier);
std::string describeLength(std::optional<double> length);
std::string describe(EdgeSet edges);

}  // namespace platform::view
