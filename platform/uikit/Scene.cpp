/*
 * Keeps the process-wide list of connected scenes, in connection order, and each window scene's
 * windows as weak references. Lookups match by address, and expired windows are dropped whenever
 * one is removed.
 */
#include "platform/uikit/Scene.h"

#include <algorithm>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/uikit/Window.h"
#include "platform/uikit/WindowScene.h"

namespace platform {
namespace {

std::vector<std::shared_ptr<Scene>>& connected() {
  // Allocated once and never deleted, so the list outlives every other static.
  static auto* scenes = new std::vector<std::shared_ptr<Scene>>;
  return *scenes;
}

}  // namespace

// Answers a copy, so callers may go on iterating while scenes connect or disconnect.
std::vector<std::shared_ptr<Scene>> Scene::connectedScenes() { CHECK_ON_MAIN_THREAD(); return connected(); }

std::shared_ptr<Scene> Scene::connectedScene(const void* object) {
  CHECK_ON_MAIN_THREAD();
  for (const auto& scene : connected()) {
    // Only addresses are compared and the object is never dereferenced, so an object for a removed
    // scene finds none.
    if (scene.get() == object) return scene;
  }
  return nullptr;
}

void Scene::addConnectedScene(std::shared_ptr<Scene> scene) {
  CHECK_ON_MAIN_THREAD();
  // Null and already listed scenes are ignored, so each scene appears once, at the place it first
  // connected.
  if (scene && !connectedScene(scene.get())) connected().push_back(std::move(scene));
}

void Scene::removeConnectedScene(const Scene* scene) {
  CHECK_ON_MAIN_THREAD();
  std::erase_if(connected(), [scene](const std::shared_ptr<Scene>& s) { return s.get() == scene; });
}

std::vector<std::shared_ptr<Window>> WindowScene::windows() const {
  CHECK_ON_MAIN_THREAD();
  std::vector<std::shared_ptr<Window>> list;
  for (const auto& w : windows_) {
    if (auto held = w.lock()) list.push_back(std::move(held));
  }
  return list;
}

void WindowScene::addWindow(const std::shared_ptr<Window>& window) {
  // Removing first moves a window that is added again to the end instead of listing it twice.
  removeWindow(window.get());
  windows_.push_back(window);
}

void WindowScene::removeWindow(const Window* window) {
  std::erase_if(windows_, [window](const std::weak_ptr<Window>& w) {
    auto held = w.lock();
    // Expired entries go on every removal, so the list does not grow with windows that are gone.
    return !held || held.get() == window;
  });
}

}  // namespace platform
