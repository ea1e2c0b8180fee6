#include "platform/dispatch/TimerService.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Mutex.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// A timer posts through `post`, which keeps a serial queue alive until the
// timer has fired; the main queue and the executor live for the process.
struct Timer {
  std::function<void(Task)> post;
  Task task;
};

std::function<void(Task)> posterFor(TaskQueue& queue) {
  if (auto* serial = dynamic_cast<SerialQueue*>(&queue)) {
    return [self = serial->shared_from_this()](Task task) { self->post(std::move(task)); };
  }
  return [&queue](Task task) { queue.post(std::move(task)); };
}

struct Timers {
  Mutex mutex;
  std::condition_variable_any changed;
  // Ordered by deadline, then by scheduling order.
  std::map<std::pair<Duration, TimerId>, Timer> byDeadline GUARDED_BY(mutex);
  std::map<TimerId, Duration> deadlineOf GUARDED_BY(mutex);
  TimerId nextId GUARDED_BY(mutex) = 1;
  bool threadStarted GUARDED_BY(mutex) = false;
};

Timers& timers() {
  static Timers* t = new Timers;
  return *t;
}

std::optional<Timer> takeDue(Timers& t, Duration limit) REQUIRES(t.mutex) {
  if (t.byDeadline.empty()) return std::nullopt;
  auto it = t.byDeadline.begin();
  if (it->first.first > limit) return std::nullopt;
  Timer timer = std::move(it->second);
  t.deadlineOf.erase(it->first.second);
  t.byDeadline.erase(it);
  return timer;
}

// Real clock only: posts timers as they come due.
void runRealTimerThread() {
  auto& t = timers();
  MutexLock lock(t.mutex);
  for (;;) {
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
    auto timer = takeDue(t, now);
    lock.unlock();
    timer->post(std::move(timer->task));
    lock.lock();
  }
}

}  // namespace

void TaskQueue::postAfter(Duration delay, Task task) { TimerService::schedule(delay, *this, std::move(task)); }

TimerId TimerService::schedule(Duration delay, TaskQueue& queue, Task task) {
  auto& t = timers();
  MutexLock lock(t.mutex);
  const TimerId id = t.nextId++;
  const Duration deadline = Clock::uptime() + (delay.count() < 0 ? Duration(0) : delay);
  t.byDeadline.emplace(std::make_pair(deadline, id), Timer{posterFor(queue), std::move(task)});
  t.deadlineOf.emplace(id, deadline);
  if (!Clock::isManual() && !t.threadStarted) {
    t.threadStarted = true;
    std::thread(runRealTimerThread).detach();
  }
  t.changed.notify_all();
  return id;
}

void TimerService::cancel(TimerId id) {
  auto& t = timers();
  MutexLock lock(t.mutex);
  auto it = t.deadlineOf.find(id);
  if (it == t.deadlineOf.end()) return;
  t.byDeadline.erase(std::make_pair(it->second, id));
  t.deadlineOf.erase(it);
  t.changed.notify_all();
}

bool TimerService::fireNextDue(Duration limit) {
  auto& t = timers();
  MutexLock lock(t.mutex);
  if (t.byDeadline.empty() || t.byDeadline.begin()->first.first > limit) return false;
  Clock::setManualUptime(t.byDeadline.begin()->first.first);
  auto timer = takeDue(t, limit);
  lock.unlock();
  timer->post(std::move(timer->task));
  return true;
}

std::optional<Duration> TimerService::nextDeadline() {
  auto& t = timers();
  MutexLock lock(t.mutex);
  if (t.byDeadline.empty()) return std::nullopt;
  return t.byDeadline.begin()->first.first;
}

}  // namespace platform
