/*
 * Converts a background task's state to the text stored for it and back, so each of the three
 * states survives a round trip through the task file.
 */
#include "platform/net/BackgroundTaskRecord.h"

#include "platform/dispatch/Fatal.h"

namespace platform {

const char* stateName(BackgroundTaskRecord::State state) {
  switch (state) {
    case BackgroundTaskRecord::State::Suspended: return "suspended";
    case BackgroundTaskRecord::State::Running: return "running";
    case BackgroundTaskRecord::State::Finished: return "finished";
  }
  // Reached only by a value outside the three enumerators, such as one cast from an integer; the
  // process stops here instead of returning no name.
  fatalError("BackgroundTaskRecord: a task state that names none of its values");
}

BackgroundTaskRecord::State stateFromName(const std::string& name) {
  if (name == "finished") return BackgroundTaskRecord::State::Finished;
  if (name == "running") return BackgroundTaskRecord::State::Running;
  return BackgroundTaskRecord::State::Suspended;
}

}  // namespace platform
