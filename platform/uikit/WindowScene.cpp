#include "platform/uikit/WindowScene.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/Window.h"

namespace platform {

std::vector<std::shared_ptr<Window>> WindowScene::windows() const {
  std::vector<std::shared_ptr<Window>> out;
  for (const auto& w : windows_) {
    if (auto window = w.lock()) out.push_back(std::move(window));
  }
  return out;
}

void WindowScene::addWindow(const std::shared_ptr<Window>& window) {
  assertMainThread();
  for (const auto& w : windows_) {
    if (w.lock() == window) return;
  }
  windows_.push_back(window);
}

CallRecorder<GeometryRequest>& WindowScene::geometryRequests() {
  static auto* recorder = new CallRecorder<GeometryRequest>;
  return *recorder;
}

void WindowScene::requestGeometryUpdate(const WindowSceneGeometryPreferencesIOS& preferences,
                                        GeometryErrorHandler errorHandler) {
  assertMainThread();
  geometryRequests().record({name_, preferences.interfaceOrientations});
  if (!refusal_ || !errorHandler) return;
  MainQueue::shared().post([error = *refusal_, handler = std::move(errorHandler)] { handler(error); });
}

}  // namespace platform
