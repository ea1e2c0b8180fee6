/*
 * Turns an interface-orientation mask into a rotation request. From system version 16,
 * applyOrientation picks one window scene, tells every controller chain in its windows to refresh
 * its supported orientations, and then sends the scene a geometry update. Below 16, it sets the
 * device's "orientation" value from deviceOrientationFor and asks view controllers to rotate to
 * it.
 */
#include "services/NativeOrientation/ApplyOrientation.h"

#include <memory>
#include <vector>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/log/LogSink.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "platform/uikit/WindowScene.h"

namespace tessaly {
namespace {

constexpr int kDeviceOrientationPortrait = 1;
constexpr int kDeviceOrientationLandscapeLeft = 3;
constexpr int kDeviceOrientationLandscapeRight = 4;

void applyBySettingDeviceOrientation(platform::InterfaceOrientationMask mask) {
  platform::Device::current().setValueForKey("orientation", deviceOrientationFor(mask));
  platform::ViewController::attemptRotationToDeviceOrientation();
}

// Prefers the first foreground-active window scene among the connected scenes. Otherwise it
// returns the first window scene found, or null when there is none.
std::shared_ptr<platform::WindowScene> sceneToRotate() {
  std::vector<std::shared_ptr<platform::WindowScene>> scenes;
  for (const auto& scene : platform::Application::shared().connectedScenes()) {
    if (auto windowScene = std::dynamic_pointer_cast<platform::WindowScene>(scene)) scenes.push_back(windowScene);
  }
  if (scenes.empty()) return nullptr;
  for (const auto& scene : scenes) {
    if (scene->activationState() == platform::SceneActivationState::ForegroundActive) return scene;
  }
  return scenes.front();
}

void applyByGeometryRequest(platform::InterfaceOrientationMask mask) {
  auto scene = sceneToRotate();
  // Without a window scene, nothing is requested and nothing is logged.
  if (!scene) return;
  for (const auto& window : scene->windows()) {
    // The root and every controller presented above it may decide the
    // supported orientations, so each is told.
    for (auto controller = window->rootViewController(); controller;
         controller = controller->presentedViewController()) {
      controller->setNeedsUpdateOfSupportedInterfaceOrientations();
    }
  }
  // Only failure has a handler: a refusal goes to the system log and is not reported back to the
  // caller.
  scene->requestGeometryUpdate({mask}, [](const platform::Error& error) {
    platform::systemLog("[NativeOrientation] requestGeometryUpdate failed: " + error.description);
  });
}

}  // namespace

int deviceOrientationFor(platform::InterfaceOrientationMask mask) {
  // The interface's right side maps to the device's left and the reverse. A mask with both
  // landscape bits gives 3, because right is tested first.
  if (mask & platform::kOrientationLandscapeRight) return kDeviceOrientationLandscapeLeft;
  if (mask & platform::kOrientationLandscapeLeft) return kDeviceOrientationLandscapeRight;
  return kDeviceOrientationPortrait;
}

void applyOrientation(platform::InterfaceOrientationMask mask) {
  CHECK_ON_MAIN_THREAD();
  if (platform::Device::current().isSystemVersionAtLeast(16)) {
    applyByGeometryRequest(mask);
  } else {
    applyBySettingDeviceOrientation(mask);
  }
}

}  // namespace tessaly
