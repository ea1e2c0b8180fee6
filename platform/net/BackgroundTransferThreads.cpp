#include "platform/net/BackgroundTransferThreads.h"

#include <algorithm>
#include <system_error>

namespace platform {

bool BackgroundTransferThreads::start(const std::string& lane, std::size_t laneLimit, std::function<void()> body) {
  MutexLock lock(mutex_);
  if (stopping_) return false;
  if (threads_.size() < kBackgroundTransferThreads && threads_.size() < pending_ + 1) {
    // A thread more only while there is more work than threads.
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      if (threads_.empty()) return false;  // the started ones will take it
    }
  }
  Lane& entry = lanes_[lane];
  entry.limit = std::max<std::size_t>(laneLimit, 1);
  entry.queued.emplace_back(nextSequence_++, std::move(body));
  ++pending_;
  offerLocked(lane, entry);
  changed_.notify_all();
  return true;
}

void BackgroundTransferThreads::offerLocked(const std::string& name, Lane& lane) {
  if (!lane.queued.empty() && lane.running < lane.limit) ready_.emplace(lane.queued.front().first, name);
}

void BackgroundTransferThreads::work() {
  MutexLock lock(mutex_);
  while (true) {
    if (ready_.empty()) {
      if (stopping_ && pending_ == 0) return;
      changed_.wait(lock);
      continue;
    }
    const std::string name = ready_.begin()->second;
    ready_.erase(ready_.begin());
    Lane& lane = lanes_[name];
    if (lane.running >= lane.limit) continue;  // its limit went down meanwhile
    std::function<void()> body = std::move(lane.queued.front().second);
    lane.queued.pop_front();
    ++lane.running;
    offerLocked(name, lane);
    lock.unlock();
    try {
      body();
    } catch (...) {
      // The body reports its own failures; a throw must not end the process.
    }
    body = nullptr;  // what it holds goes before the count does
    lock.lock();
    Lane& done = lanes_[name];
    --done.running;
    offerLocked(name, done);
    if (done.queued.empty() && done.running == 0) lanes_.erase(name);
    --pending_;
    changed_.notify_all();
  }
}

bool BackgroundTransferThreads::waitUntilIdle(std::optional<std::chrono::steady_clock::time_point> deadline) {
  MutexLock lock(mutex_);
  while (pending_ > 0) {
    if (!deadline) {
      changed_.wait(lock);
    } else if (changed_.wait_until(lock, *deadline) == std::cv_status::timeout) {
      if (pending_ > 0) return false;
    }
  }
  return true;
}

void BackgroundTransferThreads::shutdown() {
  std::vector<std::thread> threads;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    cancelled_ = true;
    changed_.notify_all();
    // Started threads are never started again after stopping_, so this is all of them.
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace platform
