#pragma once
// Where work runs. post() never runs the task inline, even when called from
// the queue's own thread. postAfter() schedules against the Clock (see
// TimerService); tasks with equal deadlines run in posting order. Every
// queue may be posted to from any thread.
//
// Ownership: every queue is shared-owned (made through its own factory or
// singleton, never on the stack), and whatever keeps work for a queue for
// later (a timer, a module function) holds it by std::shared_ptr, which
// owner() gives. A task that escapes with an exception ends the process
// through the uncaught-exception path (see UncaughtExceptionHandler.h); its
// unit of work is ended all the same.
#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/Clock.h"

namespace platform {

using Task = std::function<void()>;

class TaskQueue : public std::enable_shared_from_this<TaskQueue> {
public:
  virtual ~TaskQueue() = default;
  virtual void post(Task task) = 0;
  void postAfter(Duration delay, Task task);
  virtual std::string label() const = 0;
  // True when called where this queue runs its tasks, which differs by
  // queue: a serial queue, only inside its own tasks; the main queue,
  // anywhere on the main thread, in a task or not; the executor, anywhere on
  // its workers, so also inside a serial queue's task (serial queues run on
  // those workers).
  virtual bool isCurrent() const = 0;

  // The shared pointer that owns this queue; a queue that is not
  // shared-owned is a fatal error.
  std::shared_ptr<TaskQueue> owner();

protected:
  TaskQueue() = default;
};

}  // namespace platform
