/*
 * Serialises a presentation by the variant alternative it holds. A View goes under "lockScreen"
 * and anything else goes under "dynamicIsland". The text dump puts lock-screen views under a
 * heading, indented by two spaces.
 */
#include "platform/view/ActivityPresentation.h"

#include "platform/foundation/Json.h"
#include "platform/view/ViewSerialization.h"

namespace platform::view {

const char* name(ActivitySurface surface) {
  return surface == ActivitySurface::LockScreen ? "lockScreen" : "dynamicIsland";
}

Json toJson(const ActivityPresentation& presentation) {
  if (const View* view = std::get_if<View>(&presentation)) return Json{{"lockScreen", toJson(*view)}};
  return Json{{"dynamicIsland", toJson(std::get<DynamicIsland>(presentation))}};
}

std::string dumpText(const ActivityPresentation& presentation) {
  if (const View* view = std::get_if<View>(&presentation)) return "LockScreen\n" + dumpText(*view, 2);
  return dumpText(std::get<DynamicIsland>(presentation));
}

}  // namespace platform::view
