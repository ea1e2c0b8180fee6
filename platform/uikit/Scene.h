#pragma once
// A UIKit scene: its session (with the role), the delegate it holds (strongly:
// the scene is the delegate's owner) and its activation state. The
// application's connected scenes are listed here too, in the order they
// connected; the simulated system (SceneEvents) adds and removes them. A
// notification about a scene carries the scene's identity as its object;
// connectedScene() maps that identity back to the scene, so a stale or
// foreign object is simply none. Scenes are shared-owned. Main thread only
// (asserted where the system changes the list).
#include <memory>
#include <vector>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/runtime/RuntimeObject.h"
#include "platform/uikit/SceneSession.h"

namespace platform {

// In lifecycle order: a scene moves one place at a time (see SceneEvents).
enum class SceneActivationState { Unattached, Background, ForegroundInactive, ForegroundActive };

// Any thread: a plain value.
inline int lifecycleRank(SceneActivationState state) { return static_cast<int>(state); }

class Scene : public RuntimeObject, public std::enable_shared_from_this<Scene> {
public:
  explicit Scene(SceneSession session) : session_(std::move(session)) {}

  MAIN_THREAD_ONLY const SceneSession& session() const { CHECK_ON_MAIN_THREAD(); return session_; }

  MAIN_THREAD_ONLY const std::shared_ptr<RuntimeObject>& delegate() const { CHECK_ON_MAIN_THREAD(); return delegate_; }
  MAIN_THREAD_ONLY void setDelegate(std::shared_ptr<RuntimeObject> delegate) { CHECK_ON_MAIN_THREAD(); delegate_ = std::move(delegate); }

  MAIN_THREAD_ONLY SceneActivationState activationState() const { CHECK_ON_MAIN_THREAD(); return activationState_; }
  MAIN_THREAD_ONLY void setActivationState(SceneActivationState state) { CHECK_ON_MAIN_THREAD(); activationState_ = state; }

  MAIN_THREAD_ONLY static std::vector<std::shared_ptr<Scene>> connectedScenes();
  // The connected scene whose identity is `object`; none otherwise.
  MAIN_THREAD_ONLY static std::shared_ptr<Scene> connectedScene(const void* object);
  MAIN_THREAD_ONLY static void addConnectedScene(std::shared_ptr<Scene> scene);
  MAIN_THREAD_ONLY static void removeConnectedScene(const Scene* scene);

private:
  const SceneSession session_;
  std::shared_ptr<RuntimeObject> delegate_;
  SceneActivationState activationState_ = SceneActivationState::Unattached;
};

}  // namespace platform
