#pragma once
// The threads on which the background transfer service performs its
// transfers: a small fixed set (kBackgroundTransferThreads), started as work
// arrives, that run queued bodies. Each body belongs to a lane (a session's
// host): at most the lane's limit of its bodies run at once, and a lane's
// bodies start in the order they were queued; across lanes, the body queued
// first starts first. So whatever the number of transfers, the threads, and
// the descriptors of running transfers, stay bounded.
//
// The threads belong to this object and are joined by shutdown(), never
// detached. A body counts from start() until it has returned or thrown, so
// a waiter is never left waiting by a body that threw. shutdown() raises the
// cancel flag that the bodies poll, lets the queued bodies run (they see the
// flag and end at once), joins every thread and refuses later starts. Safe
// from any thread but the pool's own (a wait there would wait for itself).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/locking/Mutex.h"

namespace platform {

inline constexpr std::size_t kBackgroundTransferThreads = 8;

class BackgroundTransferThreads {
public:
  BackgroundTransferThreads() = default;
  ~BackgroundTransferThreads() { shutdown(); }
  BackgroundTransferThreads(const BackgroundTransferThreads&) = delete;
  BackgroundTransferThreads& operator=(const BackgroundTransferThreads&) = delete;

  // Queues `body` behind the bodies of `lane`; at most `laneLimit` (at least
  // one) of them run at once, the latest limit given for the lane counting.
  // False, without queuing it, after shutdown began or when no thread can
  // be made.
  bool start(const std::string& lane, std::size_t laneLimit, std::function<void()> body) EXCLUDES(mutex_);
  // Waits until no body is queued or runs, or until `deadline`; tells
  // whether none is.
  bool waitUntilIdle(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) EXCLUDES(mutex_);
  void shutdown() EXCLUDES(mutex_);
  const std::atomic<bool>& cancelled() const { return cancelled_; }

private:
  struct Lane {
    std::deque<std::pair<std::uint64_t, std::function<void()>>> queued;  // by order of start()
    std::size_t running = 0;
    std::size_t limit = 1;
  };
  void work() EXCLUDES(mutex_);
  // Puts the lane among those that may start a body, ordered by the
  // sequence of its first queued body, when it has one and room for it.
  void offerLocked(const std::string& name, Lane& lane) REQUIRES(mutex_);

  Mutex mutex_;
  std::condition_variable_any changed_;
  std::map<std::string, Lane> lanes_ GUARDED_BY(mutex_);
  std::set<std::pair<std::uint64_t, std::string>> ready_ GUARDED_BY(mutex_);
  std::uint64_t nextSequence_ GUARDED_BY(mutex_) = 0;
  std::size_t pending_ GUARDED_BY(mutex_) = 0;  // queued or running
  std::vector<std::thread> threads_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::atomic<bool> cancelled_{false};
};

}  // namespace platform
