#pragma once
// The answer to UIKit's scene-configuration callback: an optional name (none
// means no configuration of the scene manifest is named), the session role
// and the runtime class name of the scene delegate UIKit is to make. A value.
#include <optional>
#include <string>

#include "platform/uikit/SceneSession.h"

namespace platform {

struct SceneConfiguration {
  std::optional<std::string> name;
  SceneSessionRole role = SceneSessionRole::WindowApplication;
  std::string delegateClassName;
};

}  // namespace platform
