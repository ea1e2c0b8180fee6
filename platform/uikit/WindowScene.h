#pragma once
// A scene with windows. A window joins a scene through
// Window::setWindowScene(), which also takes it out of its former scene; the
// scene lists its windows in the order they joined, weakly (a window lives as
// long as its owner keeps it; the window holds its scene weakly too).
// Main thread only.
#include <memory>
#include <vector>

#include "platform/uikit/Scene.h"

namespace platform {

class Window;

class WindowScene : public Scene {
public:
  using Scene::Scene;

  std::vector<std::shared_ptr<Window>> windows() const;

private:
  friend class Window;
  void addWindow(const std::shared_ptr<Window>& window);
  void removeWindow(const Window* window);

  std::vector<std::weak_ptr<Window>> windows_;
};

}  // namespace platform
