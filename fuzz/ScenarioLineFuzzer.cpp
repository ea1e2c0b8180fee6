// One scenario line through the runner, in process, after a launch. Lines
// that end the run on purpose are skipped: "quit", and the crash logger's
// "forceCrash", whose crash is the function's job. Run with
// -close_fd_mask=1: the runner writes its lines to standard output.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/log/LogSink.h"
#include "sim/OutputWriter.h"
#include "sim/ScenarioRunner.h"

namespace {

sim::OutputWriter* output = nullptr;
sim::ScenarioRunner* runner = nullptr;

bool endsTheRun(const platform::Json& line) {
  if (!line.is_object()) return false;
  if (line.contains("quit")) return true;
  const auto call = line.find("call");
  return call != line.end() && call->is_string() && call->get<std::string>().find("forceCrash") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Kept for the whole process: the platform's state is process-wide.
  output = new sim::OutputWriter;
  runner = new sim::ScenarioRunner(*output);
  runner->handleLine(R"({"launch":{"mode":"app"}})");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\n') != std::string::npos) return 0;  // one line
  if (const auto line = platform::parseJson(text); line && endsTheRun(*line)) return 0;
  runner->handleLine(text);
  for (const auto kind : {platform::LogSinkKind::System, platform::LogSinkKind::Debug,
                          platform::LogSinkKind::StandardOutput}) {
    platform::LogSink::of(kind).clear();
  }
  return 0;
}
