#pragma once
// The three places the system writes lines to: the system log, the module
// host's debug log and standard output. Each sink keeps every line written to
// it (tests assert exact lines) and tells its listeners. Listeners see lines
// one at a time, in the one order they were written across all sinks, and
// are called outside any lock: on the writing thread, or, while another
// thread is delivering lines, on that thread (so a line written by a listener
// is delivered after the current one). Once a listener's Subscription is
// cancelled, the listener does not run again (see ListenerSlot). Nothing
// reaches the real terminal.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Subscription.h"
#include "platform/locking/Mutex.h"

namespace platform {

enum class LogSinkKind { System, Debug, StandardOutput };

const char* logSinkName(LogSinkKind kind);  // "system", "debug", "stdout"

class LogSink {
public:
  using Listener = std::function<void(LogSinkKind, const std::string&)>;

  static LogSink& system();
  static LogSink& debug();
  static LogSink& standardOutput();
  static LogSink& of(LogSinkKind kind);

  void write(std::string_view line);
  std::vector<std::string> lines() const;
  void clear();

  // Listens to this sink only.
  Subscription addListener(Listener listener);
  // Listens to all three sinks, in write order.
  static Subscription addGlobalListener(Listener listener);

  LogSinkKind kind() const { return kind_; }

private:
  explicit LogSink(LogSinkKind kind) : kind_(kind) {}

  const LogSinkKind kind_;
  mutable Mutex mutex_;
  std::vector<std::string> lines_ GUARDED_BY(mutex_);
};

// Shorthands used by the system's code.
inline void systemLog(std::string_view line) { LogSink::system().write(line); }
inline void debugLog(std::string_view line) { LogSink::debug().write(line); }
inline void standardOutput(std::string_view line) { LogSink::standardOutput().write(line); }

}  // namespace platform
