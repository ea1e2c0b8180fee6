/*
 * Runs one live-activity presentation from the command line. It parses the options, then sets the
 * sandbox root, manual clock and URL encoding rule as process-wide state, then looks up the
 * bundle's configuration before any input is read. The content state is read from standard input
 * in bounded blocks, parsed as JSON, and handed to the configuration with the surface and stale
 * flag, while system log lines are forwarded to the error stream as JSON. Each failure returns
 * kExtensionUsageError with a message. The result is written as compact JSON or a text dump, and
 * the exit status reflects whether the output stream stayed good.
 */
#include "platform/view/WidgetExtensionMain.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SystemVersion.h"
#include "platform/foundation/URL.h"
#include "platform/log/LogSink.h"
#include "platform/view/ViewJsonText.h"

namespace platform::view {
namespace {

// surface and nowMs stay empty until given, so a missing required surface can be told apart from a
// chosen one; an empty attributesType asks the bundle for its first configuration.
struct Options {
  std::string sandbox;
  std::optional<ActivitySurface> surface;
  bool stale = false;
  std::optional<std::int64_t> nowMs;
  bool text = false;
  std::string attributesType;
  std::optional<std::string> systemVersion;
};

constexpr const char* kUsage =
    "usage: --sandbox <dir> --surface lockScreen|dynamicIsland [--stale] [--now <ms since 1970>] [--text] "
    "[--attributes <type>] [--system-version <version>]";

// The ptr check refuses trailing text, so "12ms" stops at 'm' and gives nullopt; from_chars takes
// a leading minus but not a plus, and a value past int64 gives an error code.
std::optional<std::int64_t> parseInt64(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// Fills `options`, or gives the reason the command line is refused.
std::optional<std::string> parseOptions(int argc, const char* const* argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Consumes the next argument by advancing i, so the loop skips it. A following flag such as
    // --stale is taken as the value. With argv {prog, --now}, i=1 and i+1=2 >= argc 2, so nothing
    // is returned.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (arg == "--stale") {
      options.stale = true;
    } else if (arg == "--text") {
      options.text = true;
    } else if (arg == "--sandbox" || arg == "--surface" || arg == "--now" || arg == "--attributes" ||
               arg == "--system-version") {
      auto v = value();
      if (!v) return std::string(arg) + " needs a value";
      if (arg == "--sandbox") {
        if (v->empty()) return std::string("--sandbox needs a folder");
        options.sandbox = *v;
      } else if (arg == "--surface") {
        if (*v == "lockScreen") {
          options.surface = ActivitySurface::LockScreen;
        } else if (*v == "dynamicIsland") {
          options.surface = ActivitySurface::DynamicIsland;
        } else {
          return "unknown surface \"" + std::string(*v) + "\"";
        }
      } else if (arg == "--now") {
        options.nowMs = parseInt64(*v);
        if (!options.nowMs) return "--now takes whole milliseconds since 1970, not \"" + std::string(*v) + "\"";
      } else if (arg == "--system-version") {
        options.systemVersion = std::string(*v);
      } else {
        // Only --attributes reaches this branch; an empty value is kept and later selects the
        // bundle's first configuration.
        options.attributesType = *v;
      }
    } else {
      return "unknown argument \"" + std::string(arg) + "\"";
    }
  }
  // Required options are checked after the loop, so their order does not matter; a repeated option
  // keeps its last value.
  if (options.sandbox.empty()) return std::string("--sandbox is required");
  if (!options.surface) return std::string("--surface is required");
  return std::nullopt;
}

// In blocks: a character at a time through the standard input's buffer
// costs more than parsing what it reads. Stops one byte past the bound, so
// a longer input is known as such without being read whole.
std::string readBounded(std::istream& in) {
  std::string text;
  char block[4096];
  // With the bound 16384, reads go 4096 bytes at a time until 16384 are held; then want is 16385 -
  // 16384 = 1, so at most 16385 bytes are kept and the loop ends.
  while (text.size() <= kMaxContentStateInputBytes) {
    const std::size_t want = std::min(sizeof block, kMaxContentStateInputBytes + 1 - text.size());
    in.read(block, static_cast<std::streamsize>(want));
    // A last short block still has a positive gcount and is appended; the next read on the ended
    // stream yields none and stops here.
    if (in.gcount() <= 0) break;
    text.append(block, static_cast<size_t>(in.gcount()));
  }
  return text;
}

}  // namespace

int runWidgetExtension(const WidgetBundle& bundle, int argc, const char* const* argv, std::istream& in,
                       std::ostream& out, std::ostream& err) {
  Options options;
  if (auto problem = parseOptions(argc, argv, options)) {
    err << *problem << "\n" << kUsage << "\n";
    return kExtensionUsageError;
  }
  // Set before anything is presented, so the configuration sees the chosen sandbox and clock.
  Sandbox::setRoot(options.sandbox);
  if (options.nowMs) Clock::installManual(*options.nowMs);
  // The extension runs on the app's phone: its URLs parse as that version's.
  if (options.systemVersion) {
    // Only a given version changes the URL setting. A version at least 17.0, as
    // isSystemVersionAtLeast judges it, turns encoding on.
    URL::setEncodesInvalidCharacters(isSystemVersionAtLeast(*options.systemVersion, 17, 0));
  }

  // Looked up before input is read, so an unknown attributes type fails without consuming standard
  // input.
  auto configuration = bundle.configuration(options.attributesType);
  if (!configuration) {
    err << "no widget presents activities of type \"" << options.attributesType << "\"\n";
    return kExtensionUsageError;
  }

  const std::string input = readBounded(in);
  // A size above the bound means readBounded stopped on its extra byte, and the rest of the input
  // is left unread.
  if (input.size() > kMaxContentStateInputBytes) {
    err << "the content state on standard input is over " << kMaxContentStateInputBytes << " bytes\n";
    return kExtensionUsageError;
  }
  const auto contentState = parseJson(input);
  if (!contentState) {
    err << "the content state on standard input is not JSON\n";
    return kExtensionUsageError;
  }

  // Listeners run outside the log's lock but one line at a time, on one
  // thread at a time, so the writes to the stream need no lock of their own.
  Subscription forwardLog = LogSink::system().addListener([&err](LogSinkKind kind, const std::string& line) {
    // Each log line becomes one JSON object on its own line; err is captured by reference and
    // outlives the subscription held in this scope.
    err << writeJson(Json{{"log", {{"sink", logSinkName(kind)}, {"line", line}}}}) << "\n";
  });
  // A null result means the content state did not decode for this configuration's attributes type.
  auto presentation = configuration->present(*options.surface, *contentState, options.stale);
  if (!presentation) {
    err << "the content state does not decode as " << configuration->attributesType() << " content state\n";
    return kExtensionUsageError;
  }
  // The dump is written as produced; the JSON form gets one newline appended and goes out in a
  // single write.
  if (options.text) {
    out << dumpText(*presentation);
  } else {
    std::string line = jsonText(*presentation);
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  out.flush();
  // Flushing first lets a write failure show in the stream state, giving status 1 rather than the
  // usage code.
  return out ? 0 : 1;
}

int widgetExtensionMain(const WidgetBundle& bundle, int argc, char** argv) {
  return runWidgetExtension(bundle, argc, argv, std::cin, std::cout, std::cerr);
}

}  // namespace platform::view
