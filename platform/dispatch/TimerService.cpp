#include "platform/dispatch/TimerService.h"

#include "platform/dispatch/SaturatingTime.h"
#include "platform/locking/Mutex.h"

#include <condition_variable>
#include <map>
#include <thread>

#include "platform/dispatch/Fatal.h"

namespace platform {

Mutex TimerService::mutex;

namespace {

// A timer owns its queue until it has fired or is cancelled.
struct Timer {
  std::shared_ptr<TaskQueue> queue;
  Task task;
};

struct Timers {
  std::condition_variable_any changed;
  // Ordered by deadline, then by scheduling order.
  std::map<std::pair<Duration, TimerId>, Timer> byDeadline GUARDED_BY(TimerService::mutex);
  std::map<TimerId, Duration> deadlineOf GUARDED_BY(TimerService::mutex);
  TimerId nextId GUARDED_BY(TimerService::mutex) = 1;
  // The real clock's thread, started by the first timer and owned here
  // until stopThread() joins it; a thread whose generation is no longer
  // current returns.
  std::thread thread GUARDED_BY(TimerService::mutex);
  std::uint64_t threadGeneration GUARDED_BY(TimerService::mutex) = 0;
};

Timers& timers() {
  // Leaked on purpose, like the clock it serves: a timer may be scheduled or
  // cancelled while static objects are destroyed.
  static Timers* t = new Timers;
  return *t;
}

std::optional<Timer> takeDueLocked(Timers& t, Duration limit) REQUIRES(TimerService::mutex) {
  if (t.byDeadline.empty()) return std::nullopt;
  auto it = t.byDeadline.begin();
  if (it->first.first > limit) return std::nullopt;
  Timer timer = std::move(it->second);
  t.deadlineOf.erase(it->first.second);
  t.byDeadline.erase(it);
  return timer;
}

// Posts outside the lock, and lets the timer's queue and task go there too:
// their destructors may schedule timers of their own.
void fire(std::optional<Timer> timer) { timer->queue->post(std::move(timer->task)); }

// Real clock only: posts timers as they come due.
void runRealTimerThread(std::uint64_t generation) {
  auto& t = timers();
  MutexLock lock(TimerService::mutex);
  while (t.threadGeneration == generation) {
    if (t.byDeadline.empty()) {
      t.changed.wait(lock);
      continue;
    }
    const Duration now = Clock::uptime();
    const Duration next = t.byDeadline.begin()->first.first;
    if (next > now) {
      t.changed.wait_for(lock, next - now);
      continue;
    }
    auto timer = takeDueLocked(t, now);
    lock.unlock();
    fire(std::move(timer));
    lock.lock();
  }
}

}  // namespace

TimerId TimerService::schedule(Duration delay, TaskQueue& queue, Task task) {
  return schedule(delay, queue.owner(), std::move(task));
}

TimerId TimerService::schedule(Duration delay, std::shared_ptr<TaskQueue> queue, Task task) {
  if (!queue) fatalError("a timer needs a queue");
  auto& t = timers();
  MutexLock lock(TimerService::mutex);
  const TimerId id = t.nextId++;
  const Duration deadline = saturatingAdd(Clock::uptime(), delay.count() < 0 ? Duration(0) : delay);
  t.byDeadline.emplace(std::make_pair(deadline, id), Timer{std::move(queue), std::move(task)});
  t.deadlineOf.emplace(id, deadline);
  if (!Clock::isManual() && !t.thread.joinable()) {
    t.thread = std::thread(runRealTimerThread, t.threadGeneration);
  }
  t.changed.notify_all();
  return id;
}

void TimerService::cancel(TimerId id) {
  auto& t = timers();
  decltype(t.byDeadline)::node_type dropped;  // destroyed after the lock is released
  MutexLock lock(TimerService::mutex);
  auto it = t.deadlineOf.find(id);
  if (it == t.deadlineOf.end()) return;
  dropped = t.byDeadline.extract(std::make_pair(it->second, id));
  t.deadlineOf.erase(it);
  t.changed.notify_all();
  lock.unlock();
}

bool TimerService::fireNextDue(Duration limit) {
  auto& t = timers();
  MutexLock lock(TimerService::mutex);
  if (t.byDeadline.empty() || t.byDeadline.begin()->first.first > limit) return false;
  Clock::setManualUptime(t.byDeadline.begin()->first.first);
  auto timer = takeDueLocked(t, limit);
  lock.unlock();
  fire(std::move(timer));
  return true;
}

void TimerService::stopThread() {
  auto& t = timers();
  std::thread stopping;
  {
    MutexLock lock(TimerService::mutex);
    if (!t.thread.joinable()) return;
    ++t.threadGeneration;
    stopping = std::move(t.thread);
    t.changed.notify_all();
  }
  stopping.join();
}

std::optional<Duration> TimerService::nextDeadline() {
  auto& t = timers();
  MutexLock lock(TimerService::mutex);
  if (t.byDeadline.empty()) return std::nullopt;
  return t.byDeadline.begin()->first.first;
}

}  // namespace platform
