#pragma once
// A scene with windows, which takes geometry update requests. A window joins
// a scene through Window::setWindowScene(), which also takes it out of its
// former scene; the scene lists its windows in the order they joined, weakly
// (a window lives as long as its owner keeps it; the window holds its scene
// weakly too). Geometry requests are recorded (scene, requested orientations)
// in order. A scene refuses them while a refusal error is set: the request's
// error handler then runs on the main queue later, as the phone reports a
// refusal after the request returns; an accepted request calls nothing.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/CallRecorder.h"
#include "platform/foundation/Error.h"
#include "platform/uikit/Scene.h"
#include "platform/uikit/UIKitTypes.h"

namespace platform {

class Window;

// The phone's geometry preferences for a window scene on a phone.
struct WindowSceneGeometryPreferencesIOS {
  InterfaceOrientationMask interfaceOrientations = 0;
};

struct GeometryRequest {
  std::string scene;  // the scene session's persistent identifier
  InterfaceOrientationMask interfaceOrientations = 0;
};

class WindowScene : public Scene {
public:
  using Scene::Scene;
  // An application scene whose session is named `name`, in `state`.
  MAIN_THREAD_ONLY static std::shared_ptr<WindowScene> make(std::string name,
                                           SceneActivationState state = SceneActivationState::ForegroundActive);

  MAIN_THREAD_ONLY const std::string& name() const { CHECK_ON_MAIN_THREAD(); return session().persistentIdentifier; }
  MAIN_THREAD_ONLY std::vector<std::shared_ptr<Window>> windows() const;

  using GeometryErrorHandler = std::function<void(const Error&)>;
  MAIN_THREAD_ONLY void requestGeometryUpdate(const WindowSceneGeometryPreferencesIOS& preferences, GeometryErrorHandler errorHandler);
  // Requests fail with `error` while it is set; none accepts them again.
  MAIN_THREAD_ONLY void setGeometryRefusal(std::optional<Error> error) { CHECK_ON_MAIN_THREAD(); refusal_ = std::move(error); }

  // Any thread, like every recorder.
  static CallRecorder<GeometryRequest>& geometryRequests();

private:
  friend class Window;
  void addWindow(const std::shared_ptr<Window>& window);
  void removeWindow(const Window* window);

  std::vector<std::weak_ptr<Window>> windows_;
  std::optional<Error> refusal_;
};

}  // namespace platform
