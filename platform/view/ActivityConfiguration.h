#pragma once
// A live-activity widget configuration: for activities of one attributes
// type, a lock-screen closure and a Dynamic Island closure. The system calls
// them with an activity view context (the activity's attributes, its current
// content state and its stale flag) every time it needs a presentation; the
// closures keep nothing between calls. The system itself holds the
// configuration through WidgetConfiguration and hands it the content state as
// JSON, decoded with the attributes type's own content-state coding.
// The attributes type is an ActivityAttributes type
// (platform/activitykit/ActivityAttributes.h), as on the app's side.
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/activitykit/ActivityAttributes.h"
#include "platform/foundation/Json.h"
#include "platform/view/ActivityPresentation.h"

namespace platform::view {

template <class Attributes>
struct ActivityViewContext {
  Attributes attributes;
  typename Attributes::ContentState state;
  bool isStale = false;
};

class WidgetConfiguration {
public:
  virtual ~WidgetConfiguration() = default;
  virtual std::string_view attributesType() const = 0;
  // No value when the content state does not decode for this configuration.
  virtual std::optional<ActivityPresentation> present(ActivitySurface surface, const Json& contentState,
                                                      bool isStale) const = 0;
};

template <ActivityAttributes Attributes>
class ActivityConfiguration final : public WidgetConfiguration {
public:
  using Context = ActivityViewContext<Attributes>;
  using LockScreenContent = std::function<View(const Context&)>;
  using DynamicIslandContent = std::function<DynamicIsland(const Context&)>;

  ActivityConfiguration(LockScreenContent lockScreen, DynamicIslandContent dynamicIsland)
      : lockScreen_(std::move(lockScreen)), dynamicIsland_(std::move(dynamicIsland)) {}

  View lockScreen(const Context& context) const { return lockScreen_(context); }
  DynamicIsland dynamicIsland(const Context& context) const { return dynamicIsland_(context); }

  ActivityPresentation present(ActivitySurface surface, const Context& context) const {
    if (surface == ActivitySurface::LockScreen) return lockScreen(context);
    return dynamicIsland(context);
  }

  std::string_view attributesType() const override { return Attributes::kTypeName; }

  std::optional<ActivityPresentation> present(ActivitySurface surface, const Json& contentState,
                                              bool isStale) const override {
    auto state = Attributes::ContentState::decode(contentState);
    if (!state) return std::nullopt;
    return present(surface, Context{Attributes{}, std::move(*state), isStale});
  }

private:
  LockScreenContent lockScreen_;
  DynamicIslandContent dynamicIsland_;
};

}  // namespace platform::view
