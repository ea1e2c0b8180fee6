#pragma once
// Where work runs. post() never runs the task inline, even when called from
// the queue's own thread. postAfter() schedules against the Clock (see
// TimerService); tasks with equal deadlines run in posting order. Every
// queue may be posted to from any thread.
#include <functional>
#include <string>

#include "platform/dispatch/Clock.h"

namespace platform {

using Task = std::function<void()>;

class TaskQueue {
public:
  virtual ~TaskQueue() = default;
  virtual void post(Task task) = 0;
  void postAfter(Duration delay, Task task);
  virtual std::string label() const = 0;
  // True when called from a task that this queue is running.
  virtual bool isCurrent() const = 0;
};

}  // namespace platform
