/*
 * Each sink keeps its own lines under its own lock, and every written line also goes through one
 * shared queue, so that listeners of a sink and global listeners (keyed by null) see lines in
 * write order across sinks. write records the line first and then hands it to deliver. Whichever
 * thread finds no delivery running drains the queue, and it drops the lock around each
 * notification.
 */
#include "platform/log/LogSink.h"

#include <deque>
#include <map>
#include <memory>

#include "platform/dispatch/Fatal.h"
#include "platform/foundation/ListenerTable.h"

namespace platform {
namespace {

// By sink; the null sink listens to every sink.
using LogListeners = ListenerTable<const LogSink*, LogSinkKind, const std::string&>;

// Allocated once and never deleted, so the table is never destroyed while code still runs.
LogListeners& listeners() {
  static auto* table = new LogListeners;
  return *table;
}

// Lines wait in one queue, so that listeners see them in write order across
// sinks; one thread at a time delivers them, outside the lock.
struct LineQueue {
  Mutex mutex;
  std::deque<std::pair<const LogSink*, std::string>> undelivered GUARDED_BY(mutex);
  bool delivering GUARDED_BY(mutex) = false;
};

LineQueue& lineQueue() {
  static auto* queue = new LineQueue;
  return *queue;
}

Subscription addListenerFor(const LogSink* sink, LogSink::Listener listener) {
  return listeners().subscribe(sink, std::move(listener));
}

void deliver(const LogSink* sink, std::string line) {
  auto& queue = lineQueue();
  MutexLock lock(queue.mutex);
  queue.undelivered.emplace_back(sink, std::move(line));
  // A thread that is already draining will pick this line up, which keeps one deliverer and the
  // write order.
  if (queue.delivering) return;
  queue.delivering = true;
  while (!queue.undelivered.empty()) {
    auto [from, text] = std::move(queue.undelivered.front());
    queue.undelivered.pop_front();
    // Unlocked while listeners run: a listener that writes re-enters deliver, which only enqueues
    // because delivering is true.
    lock.unlock();
    // Notifies the sink's own listeners and the global ones under the null key.
    listeners().notifyKeys({from, nullptr}, from->kind(), text);
    lock.lock();
  }
  queue.delivering = false;
}

}  // namespace

const char* logSinkName(LogSinkKind kind) {
  switch (kind) {
    case LogSinkKind::System: return "system";
    case LogSinkKind::Debug: return "debug";
    case LogSinkKind::StandardOutput: return "stdout";
  }
  VERIFY_NOT_REACHED(kind);
}

LogSink& LogSink::system() {
  static LogSink* sink = new LogSink(LogSinkKind::System);
  return *sink;
}

LogSink& LogSink::debug() {
  static LogSink* sink = new LogSink(LogSinkKind::Debug);
  return *sink;
}

LogSink& LogSink::standardOutput() {
  static LogSink* sink = new LogSink(LogSinkKind::StandardOutput);
  return *sink;
}

LogSink& LogSink::of(LogSinkKind kind) {
  switch (kind) {
    case LogSinkKind::System: return system();
    case LogSinkKind::Debug: return debug();
    case LogSinkKind::StandardOutput: return standardOutput();
  }
  VERIFY_NOT_REACHED(kind);
}

void LogSink::write(std::string_view text) {
  std::string line(text);
  {
    MutexLock lock(mutex_);
    // Recorded before delivery, so a listener that calls lines() already sees it.
    lines_.push_back(line);
  }
  deliver(this, std::move(line));
}

std::vector<std::string> LogSink::lines() const {
  MutexLock lock(mutex_);
  return lines_;
}

void LogSink::clear() {
  MutexLock lock(mutex_);
  lines_.clear();
}

Subscription LogSink::addListener(Listener listener) { return addListenerFor(this, std::move(listener)); }

Subscription LogSink::addGlobalListener(Listener listener) { return addListenerFor(nullptr, std::move(listener)); }

}  // namespace platform
