#pragma once
// A scene session as UIKit hands it to the scene-configuration callback: a
// persistent identifier and the role of the scene it stands for. A value.
#include <string>

namespace platform {

enum class SceneSessionRole { WindowApplication, WindowExternalDisplayNonInteractive, CarTemplateApplication };

struct SceneSession {
  std::string persistentIdentifier;
  SceneSessionRole role = SceneSessionRole::WindowApplication;
};

}  // namespace platform
