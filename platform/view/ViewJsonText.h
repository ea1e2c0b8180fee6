#pragma once
// The JSON text of a view tree, a Dynamic Island or a presentation, written
// straight from the tree into a string: byte for byte the text that
// writeJson(toJson(...)) gives (the same members, in the same sorted key
// order, the same forms of numbers and strings), without building the JSON
// value first. The extension writes every presentation it is asked for this
// way; toJson stays for readers that want the value itself.
#include <string>

#include "platform/view/ActivityPresentation.h"
#include "platform/view/DynamicIsland.h"
#include "platform/view/View.h"

namespace platform::view {

void appendJsonText(std::string& out, const View& view);
void appendJsonText(std::string& out, const DynamicIsland& island);
void appendJsonText(std::string& out, const ActivityPresentation& presentation);

std::string jsonText(const ActivityPresentation& presentation);

}  // namespace platform::view
