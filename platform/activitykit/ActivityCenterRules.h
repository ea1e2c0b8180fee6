#pragma once
// What the activity service's files share: which states are running, and
// yielding to streams.
#include <algorithm>
#include <vector>

#include "platform/activitykit/ActivityTypes.h"
#include "platform/dispatch/AsyncStream.h"

namespace platform {

inline bool isRunning(ActivityLifecycleState state) { return state == ActivityLifecycleState::Active || state == ActivityLifecycleState::Stale; }

template <class T>
void yieldAll(std::vector<typename AsyncStream<T>::Continuation>& streams, const T& value) {
  std::erase_if(streams, [&](const auto& c) { return !c.yield(value); });
}

}  // namespace platform
