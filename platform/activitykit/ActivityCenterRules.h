#pragma once
// What the activity service's files share: which states are running, how
// a content state is measured against its bound, and yielding to streams.
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/activitykit/ActivityTypes.h"
#include "platform/dispatch/AsyncStream.h"

namespace platform {

inline bool isRunning(ActivityLifecycleState state) { return state == ActivityLifecycleState::Active || state == ActivityLifecycleState::Stale; }

template <class T>
void yieldAll(std::vector<typename AsyncStream<T>::Continuation>& streams, const T& value) {
  std::erase_if(streams, [&](const auto& c) { return !c.yield(value); });
}

// The size of the content state as the system encodes it; none when it is
// over the bound.
inline std::optional<std::size_t> encodedSizeWithinBound(const Json& state) {
  const std::size_t size = writeJson(state).size();
  if (size > kMaxEncodedContentStateBytes) return std::nullopt;
  return size;
}

}  // namespace platform
