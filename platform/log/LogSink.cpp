#include "platform/log/LogSink.h"

#include <deque>
#include <map>
#include <memory>

#include "platform/foundation/ListenerSlot.h"

namespace platform {
namespace {

using LogListenerSlot = ListenerSlot<LogSinkKind, const std::string&>;

// Lines wait in one queue, so that listeners see them in write order across
// sinks; one thread at a time delivers them, outside the lock.
struct ListenerTable {
  Mutex mutex;
  uint64_t nextId GUARDED_BY(mutex) = 1;
  // null sink: all
  std::map<uint64_t, std::pair<const LogSink*, std::shared_ptr<LogListenerSlot>>> listeners GUARDED_BY(mutex);
  std::deque<std::pair<const LogSink*, std::string>> undelivered GUARDED_BY(mutex);
  bool delivering GUARDED_BY(mutex) = false;
};

ListenerTable& listenerTable() {
  static ListenerTable* table = new ListenerTable;
  return *table;
}

void removeListener(uint64_t id) {
  auto& table = listenerTable();
  std::shared_ptr<LogListenerSlot> slot;
  {
    MutexLock lock(table.mutex);
    auto it = table.listeners.find(id);
    if (it == table.listeners.end()) return;
    slot = std::move(it->second.second);
    table.listeners.erase(it);
  }
  // Outside the lock: a call in flight may itself write a line.
  slot->close();
}

Subscription addListenerFor(const LogSink* sink, LogSink::Listener listener) {
  auto& table = listenerTable();
  MutexLock lock(table.mutex);
  const uint64_t id = table.nextId++;
  table.listeners.emplace(id, std::make_pair(sink, std::make_shared<LogListenerSlot>(std::move(listener))));
  return Subscription([id] { removeListener(id); });
}

void deliver(const LogSink* sink, std::string line) {
  auto& table = listenerTable();
  MutexLock lock(table.mutex);
  table.undelivered.emplace_back(sink, std::move(line));
  if (table.delivering) return;
  table.delivering = true;
  while (!table.undelivered.empty()) {
    auto [from, text] = std::move(table.undelivered.front());
    table.undelivered.pop_front();
    std::vector<std::shared_ptr<LogListenerSlot>> targets;
    for (auto& [id, entry] : table.listeners) {
      if (entry.first == nullptr || entry.first == from) targets.push_back(entry.second);
    }
    lock.unlock();
    // A listener removed since the snapshot is skipped (its slot is closed).
    for (auto& target : targets) target->call(from->kind(), text);
    targets.clear();  // released outside the lock
    lock.lock();
  }
  table.delivering = false;
}

}  // namespace

const char* logSinkName(LogSinkKind kind) {
  switch (kind) {
    case LogSinkKind::System: return "system";
    case LogSinkKind::Debug: return "debug";
    case LogSinkKind::StandardOutput: return "stdout";
  }
  return "system";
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
  return system();
}

void LogSink::write(std::string_view text) {
  std::string line(text);
  {
    MutexLock lock(mutex_);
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
