#include "platform/log/LogSink.h"

#include <cstdio>
#include <map>

namespace platform {
namespace {

// Listeners of all sinks share one lock so that lines from different sinks
// reach them in one order. Listeners run under it: they must not write logs.
struct ListenerTable {
  std::recursive_mutex mutex;
  uint64_t nextId = 1;
  std::map<uint64_t, std::pair<const LogSink*, LogSink::Listener>> listeners;  // null sink: all
};

ListenerTable& listenerTable() {
  static ListenerTable* table = new ListenerTable;
  return *table;
}

Subscription addListenerFor(const LogSink* sink, LogSink::Listener listener) {
  auto& table = listenerTable();
  std::lock_guard lock(table.mutex);
  const uint64_t id = table.nextId++;
  table.listeners.emplace(id, std::make_pair(sink, std::move(listener)));
  return Subscription([id] {
    auto& t = listenerTable();
    std::lock_guard l(t.mutex);
    t.listeners.erase(id);
  });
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
  auto& table = listenerTable();
  std::lock_guard tableLock(table.mutex);
  bool echo;
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    echo = echo_;
  }
  if (echo) std::fprintf(stderr, "[%s] %s\n", logSinkName(kind_), line.c_str());
  for (auto& [id, entry] : table.listeners) {
    if (entry.first == nullptr || entry.first == this) entry.second(kind_, line);
  }
}

std::vector<std::string> LogSink::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void LogSink::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

void LogSink::setEcho(bool echo) {
  std::lock_guard lock(mutex_);
  echo_ = echo;
}

Subscription LogSink::addListener(Listener listener) { return addListenerFor(this, std::move(listener)); }

Subscription LogSink::addGlobalListener(Listener listener) { return addListenerFor(nullptr, std::move(listener)); }

}  // namespace platform
