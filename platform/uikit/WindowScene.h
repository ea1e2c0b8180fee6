#pragma once
// A window scene: a connected scene with an activation state and the windows
// shown in it, which takes geometry update requests. Geometry requests are
// recorded (scene, requested orientations) in order. A scene refuses them
// while a refusal error is set: the request's error handler then runs on the
// main queue later, as the phone reports a refusal after the request
// returns; an accepted request calls nothing. The application lists the
// connected scenes (Application::connectedScenes). Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/CallRecorder.h"
#include "platform/foundation/Error.h"
#include "platform/runtime/RuntimeObject.h"
#include "platform/uikit/UIKitTypes.h"

namespace platform {

class Window;

enum class SceneActivationState { Unattached, ForegroundActive, ForegroundInactive, Background };

// The phone's geometry preferences for a window scene on a phone.
struct WindowSceneGeometryPreferencesIOS {
  InterfaceOrientationMask interfaceOrientations = 0;
};

struct GeometryRequest {
  std::string scene;  // the scene's name
  InterfaceOrientationMask interfaceOrientations = 0;
};

class WindowScene : public RuntimeObject, public std::enable_shared_from_this<WindowScene> {
public:
  explicit WindowScene(std::string name, SceneActivationState state = SceneActivationState::ForegroundActive)
      : name_(std::move(name)), state_(state) {}
  static std::shared_ptr<WindowScene> make(std::string name,
                                           SceneActivationState state = SceneActivationState::ForegroundActive) {
    return std::make_shared<WindowScene>(std::move(name), state);
  }

  const std::string& name() const { return name_; }
  SceneActivationState activationState() const { return state_; }
  void setActivationState(SceneActivationState state) { state_ = state; }

  // Held weakly: a window lives as long as its owner keeps it.
  std::vector<std::shared_ptr<Window>> windows() const;
  void addWindow(const std::shared_ptr<Window>& window);

  using GeometryErrorHandler = std::function<void(const Error&)>;
  void requestGeometryUpdate(const WindowSceneGeometryPreferencesIOS& preferences, GeometryErrorHandler errorHandler);
  // Requests fail with `error` while it is set; none accepts them again.
  void setGeometryRefusal(std::optional<Error> error) { refusal_ = std::move(error); }

  static CallRecorder<GeometryRequest>& geometryRequests();

private:
  const std::string name_;
  SceneActivationState state_;
  std::vector<std::weak_ptr<Window>> windows_;
  std::optional<Error> refusal_;
};

}  // namespace platform
