/*
 * Builds application window scenes and takes their geometry requests. Every request is recorded,
 * in order, in one process-wide recorder. A request then reports the scene's refusal error, if one
 * is set, to its handler later on the main queue.
 */
#include "platform/uikit/WindowScene.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/uikit/Window.h"

namespace platform {

std::shared_ptr<WindowScene> WindowScene::make(std::string name, SceneActivationState state) {
  CHECK_ON_MAIN_THREAD();
  auto scene = std::make_shared<WindowScene>(SceneSession{std::move(name), SceneSessionRole::WindowApplication});
  scene->setActivationState(state);
  return scene;
}

CallRecorder<GeometryRequest>& WindowScene::geometryRequests() {
  // Allocated once and never deleted, so the recorder stays valid for the whole run, including
  // exit.
  static auto* recorder = new CallRecorder<GeometryRequest>;
  return *recorder;
}

void WindowScene::requestGeometryUpdate(const WindowSceneGeometryPreferencesIOS& preferences,
                                        GeometryErrorHandler errorHandler) {
  CHECK_ON_MAIN_THREAD();
  // Recorded before the refusal check, so refused requests appear in the recorder too.
  geometryRequests().record({name(), preferences.interfaceOrientations});
  // An accepted request, or one without a handler, ends here without calling anything.
  if (!refusal_ || !errorHandler) return;
  // The error is copied now, so a later setGeometryRefusal does not change what this handler
  // receives; the handler runs only after this call has returned.
  MainQueue::shared().post([error = *refusal_, handler = std::move(errorHandler)] { handler(error); });
}

}  // namespace platform
