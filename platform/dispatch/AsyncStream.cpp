/*
 * Tracks every stream through weak pointers, so finishAllStreams can end the live ones without
 * keeping any of them alive.
 */
#include "platform/dispatch/AsyncStream.h"

#include <vector>

namespace platform {
namespace {

struct Registry {
  Mutex mutex;
  std::vector<std::weak_ptr<detail::FinishableStream>> streams GUARDED_BY(mutex);
  bool shutDown GUARDED_BY(mutex) = false;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

void detail::registerStream(const std::shared_ptr<FinishableStream>& stream) {
  auto& r = registry();
  MutexLock lock(r.mutex);
  // Dead entries are pruned on each registration, so the list does not grow with finished streams.
  std::erase_if(r.streams, [](const auto& weak) { return weak.expired(); });
  r.streams.push_back(stream);
}

void finishAllStreams() {
  std::vector<std::shared_ptr<detail::FinishableStream>> live;
  {
    auto& r = registry();
    MutexLock lock(r.mutex);
    // Set under the same lock as the collection, so a stream registered afterwards sees shutDown
    // in make and finishes itself.
    r.shutDown = true;
    for (auto& weak : r.streams) {
      if (auto stream = weak.lock()) live.push_back(std::move(stream));
    }
    r.streams.clear();
  }
  // Streams are finished after the registry lock is released, as the lock order requires.
  for (auto& stream : live) stream->finish();
}

bool streamsShutDown() {
  auto& r = registry();
  MutexLock lock(r.mutex);
  return r.shutDown;
}

}  // namespace platform
