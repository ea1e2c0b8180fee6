#pragma once
// Thread contracts checked where they are promised. A restricted entry
// states its rule at its first line, and a call from elsewhere stops the
// process (fatalError) with a fixed message that names the entry:
//
//   CHECK_ON_MAIN_THREAD();     "<Class::function> is for the main thread only, called from another thread"
//   CHECK_OFF_MAIN_THREAD();    "<Class::function> must not be called from the main thread"
//   CHECK_ON_SEQUENCE(checker); "<Class::function> is for <label> only, called from elsewhere"
//
// A SequenceChecker is bound to one queue when it is made and passes only
// where that queue runs its tasks (TaskQueue::isCurrent: a serial queue's
// own tasks; for the main queue, the main thread). It holds its queue weakly:
// a check after the queue has gone fails. Headers mark the restricted
// entries (platform/dispatch/ThreadRestriction.h), and scripts/check-code.py
// keeps each marked entry checked.
// The checks are lock-free and allocate only on the way to the stop.
// assertMainThread() (Fatal.h) stays what the system's queued blocks assert,
// with its own fixed text; entries use the checks here.
#include <memory>
#include <string>
#include <string_view>

#include "platform/dispatch/TaskQueue.h"
#include "platform/dispatch/ThreadRestriction.h"

namespace platform {

class SequenceChecker {
public:
  explicit SequenceChecker(TaskQueue& queue) : queue_(queue.weak_from_this()), label_(queue.label()) {}
  bool isCurrent() const {
    auto queue = queue_.lock();
    return queue && queue->isCurrent();
  }
  void check(const char* function) const;

private:
  const std::weak_ptr<TaskQueue> queue_;
  const std::string label_;
};

namespace detail {
// "Class::function" from a compiler's function signature: namespaces, the
// return type and the parameters left out.
std::string entryName(std::string_view signature);
void checkOnMainThread(const char* function);
void checkOffMainThread(const char* function);
}  // namespace detail

}  // namespace platform

#define CHECK_ON_MAIN_THREAD() ::platform::detail::checkOnMainThread(__PRETTY_FUNCTION__)
#define CHECK_OFF_MAIN_THREAD() ::platform::detail::checkOffMainThread(__PRETTY_FUNCTION__)
#define CHECK_ON_SEQUENCE(checker) (checker).check(__PRETTY_FUNCTION__)
