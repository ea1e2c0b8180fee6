/*
 * Lets the crash path write a JSON report without building anything of its own. publish, running
 * in ordinary code, formats the event fields into the inactive one of two snapshots, sizes its
 * buffer, then makes it current. freezeAll stops later publishes, so a snapshot being read is
 * never rewritten. write wraps the current snapshot's text around the crash properties through
 * ReportWriter and writes it atomically via a temporary. A write before any publish fails with
 * EINVAL.
 */
#include "services/NativeCrashLogger/CrashContext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/dispatch/Clock.h"
#include "platform/crash/CallStack.h"
#include "platform/foundation/FileManager.h"
#include "services/NativeCrashLogger/ReportWriter.h"

namespace tessaly {
namespace {

// Nothing in this file clears it, so after the first crash access every later publish is ignored.
std::atomic<bool> frozen{false};

// The report's temporary: a fixed name, removed first if anything is there.
constexpr const char* kCrashTemporarySuffix = ".tmp-crash";

// Uses the library's JSON writer so escaping matches the rest of the report; it runs only in
// publish, never in a handler.
std::string quoted(const std::string& text) { return platform::writeJson(platform::Json(text)); }

// Every member ends with a comma, as does the fixed text after the head, so the timestamp key
// follows directly.
void member(std::string& out, const char* key, const std::string& value) {
  out += '"';
  out += key;
  out += "\":";
  out += quoted(value);
  out += ',';
}

void writeStack(ReportWriter& out, const CrashReport& report) {
  out.raw("\"stack\":\"");
  if (report.kind == CrashKind::UncaughtException) {
    // The budget shrinks by what each symbol writes and by one per separator. For example, with a
    // budget of 10 and a first symbol that writes 8, 2 is left; the separator leaves 1, and the
    // next symbol gets at most 1.
    std::size_t budget = kExceptionStackLimit;
    bool first = true;
    for (const auto& symbol : *report.exceptionStack) {
      if (budget == 0) break;
      if (!first) {
        out.raw("\\n");
        if (--budget == 0) break;
      }
      first = false;
      budget -= out.stringContent(symbol, budget);
    }
  } else {
    // Each frame reads "#i 0x<16 hex digits> module + 0x<offset>"; an unknown module prints "?"
    // and no offset.
    for (std::size_t i = 0; i < report.frameCount; ++i) {
      if (i > 0) out.raw("\\n");
      const auto module = platform::moduleOf(report.frames[i]);
      out.raw("#");
      out.integer(static_cast<std::int64_t>(i));
      out.raw(" 0x");
      out.hex(reinterpret_cast<std::uintptr_t>(report.frames[i]), 16);
      out.raw(" ");
      out.stringContent(module.name ? module.name : "?");
      if (module.name) {
        out.raw(" + 0x");
        out.hex(module.offset);
      }
    }
  }
  out.raw("\"");
}

void writeProperties(ReportWriter& out, const CrashReport& report) {
  if (report.kind == CrashKind::UncaughtException) {
    out.raw("\"type\":\"uncaught_exception\",\"thread\":");
    out.string(report.thread);
    out.raw(",\"message\":");
    out.string(report.message, kExceptionMessageLimit);
    out.raw(",");
    writeStack(out, report);
  } else {
    // Properties of a signal report are written in the order type, signal, signalName, thread,
    // stack, message.
    out.raw("\"type\":\"signal\",\"signal\":");
    out.integer(report.signal);
    out.raw(",\"signalName\":");
    out.string(report.signalName);
    out.raw(",\"thread\":");
    out.string(report.thread);
    out.raw(",");
    writeStack(out, report);
    out.raw(",\"message\":\"Caught signal ");
    out.stringContent(report.signalName);
    out.raw(" (");
    out.integer(report.signal);
    out.raw(")\"");
  }
}

// An upper bound of what an exception report adds to the snapshot's text:
// every code point takes at most six bytes once escaped.
std::size_t exceptionBound(const CrashReport& report) {
  std::size_t stackBytes = 0;
  // One extra byte per symbol covers its separator.
  for (const auto& symbol : *report.exceptionStack) stackBytes += symbol.size() + 1;
  if (stackBytes > kExceptionStackLimit) stackBytes = kExceptionStackLimit;
  std::size_t threadBytes = 0;
  while (report.thread[threadBytes] != '\0') ++threadBytes;
  const std::size_t messageBytes = std::min(report.message.size(), 4 * kExceptionMessageLimit);
  // Example: message 100, stack 500 and thread 4 give 6 × 604 + 1024 = 4648 bytes; the 1024 covers
  // the fixed keys and the timestamp.
  return 6 * (messageBytes + stackBytes + threadBytes) + 1024;
}

}  // namespace

// The report file's access is prepared here, in ordinary code, so the crash path only uses it.
CrashContext::CrashContext(const std::filesystem::path& reportFile)
    : reportPlace_(platform::SandboxFileAccess::prepare(reportFile)) {}

void CrashContext::freezeAll() { frozen.store(true); }

void CrashContext::publish(const CrashContextValues& values) {
  if (frozen.load()) return;
  // Builds into the snapshot that is not current, so a concurrent write never reads a half-built
  // one; the first publish, with none current, fills snapshots_[0].
  Snapshot& next = current_.load() == &snapshots_[0] ? snapshots_[1] : snapshots_[0];
  next.head.clear();
  member(next.head, "id", values.eventId);
  member(next.head, "visit_id", values.visitId);
  member(next.head, "_visitor_id", values.visitorId);
  member(next.head, "_user_id", values.userId);
  member(next.head, "user_id", values.userId);
  member(next.head, "app_version", values.appVersion);
  member(next.head, "app_bundle_id", values.appBundleId);
  next.head += "\"os\":\"ios\",\"name\":\"crash_logger-exception-caught\",";
  next.common.clear();
  member(next.common, "deviceId", values.deviceId);
  member(next.common, "deviceModel", values.deviceModel);
  next.common += "\"deviceManufacturer\":\"Apple\",";
  member(next.common, "deviceSystem", values.deviceSystem);
  next.common += "\"breadcrumbs\":";
  next.common += values.breadcrumbs;
  // kSignalReserve leaves room for the signal properties and stack, so a signal report fits
  // without allocating.
  const std::size_t needed = next.head.size() + next.common.size() + kSignalReserve;
  if (next.capacity < needed) {
    // Example: needed 2000 gives capacity 3000. The buffer only grows, so a smaller later snapshot
    // reuses it.
    next.capacity = needed + needed / 2;  // room for more breadcrumbs without a new buffer each time
    next.buffer.reset(new char[next.capacity]);
  }
  // Published only after its text and buffer are complete.
  current_.store(&next);
}

int CrashContext::write(const CrashReport& report) const {
  const Snapshot* snapshot = current_.load();
  // No publish has happened yet.
  if (snapshot == nullptr) return EINVAL;
  char* buffer = snapshot->buffer.get();
  std::size_t capacity = snapshot->capacity;
  // An exception is handled in ordinary code, where allocating is fine; a
  // signal report always fits the prepared buffer.
  std::unique_ptr<char[]> larger;
  if (report.kind == CrashKind::UncaughtException) {
    const std::size_t bound = snapshot->head.size() + snapshot->common.size() + exceptionBound(report);
    if (bound > capacity) {
      // Only the exception path allocates, sized to the upper bound.
      larger.reset(new char[bound]);
      buffer = larger.get();
      capacity = bound;
    }
  }
  // Never a report that the next launch cannot read: one that would pass the
  // read cap is not written (the bounds on what it holds keep it far below).
  ReportWriter out(buffer, std::min<std::size_t>(capacity, platform::kMaxReadFileBytes));
  out.raw("{\"event\":{");
  out.raw(snapshot->head);
  out.raw("\"timestamp\":");
  // The timestamp is taken at write time, not at publish.
  out.integer(platform::currentTimeMs());
  out.raw(",\"properties\":{");
  writeProperties(out, report);
  out.raw(",");
  out.raw(snapshot->common);
  out.raw("}}}");
  // A report that did not fit is not written at all.
  if (out.overflowed()) return ENOBUFS;
  // The file write's result is returned to the caller unchanged.
  return platform::SandboxFileAccess::writeAtomicallyFromSignal(*reportPlace_, kCrashTemporarySuffix, out.text());
}

}  // namespace tessaly
