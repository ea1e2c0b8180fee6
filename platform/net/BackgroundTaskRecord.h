#pragma once
// One task of a background session as the background transfer service keeps
// it: what the app made it with, how far it got and, once finished, what the
// server answered and the file the transfer left in the task folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/net/URLResponse.h"

namespace platform {

struct BackgroundTaskRecord {
  enum class State { Suspended, Running, Finished };

  std::uint64_t id = 0;
  std::string url;
  std::string description;
  State state = State::Suspended;
  // Seconds, as the task was made; none in a task stored before they were
  // kept (the service's present time-outs apply to it).
  std::optional<double> requestTimeout;
  std::optional<double> resourceTimeout;
  // The request's bound on the reply's size, as the task was made; none when
  // the request set none (the service's own bound applies).
  std::optional<std::int64_t> maximumResponseBytes;
  std::optional<URLResponse> response;
  std::optional<Error> error;
  // A regular file directly inside the task folder, never anything else.
  std::optional<std::filesystem::path> file;
  // Of this process only, never stored.
  bool performing = false;
  bool delivering = false;  // handed to a session, not yet forgotten
};

// The stored names: "suspended", "running", "finished".
const char* stateName(BackgroundTaskRecord::State state);
// Any other text reads as suspended: a task of unknown state waits to be resumed.
BackgroundTaskRecord::State stateFromName(const std::string& name);

}  // namespace platform
