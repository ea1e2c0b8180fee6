#pragma once
// What both readings of the activity-state JSON (the text in the content
// state's "data") share: the framework reads a few fields to classify and
// check activities and rewrites the series' cover; the extension reads the
// whole object to draw it. Each reading keeps its own rules for the rest.
namespace liveactivity {

// The system-log line of a text that does not decode, in either reading.
inline constexpr const char* kActivityStateDecodeFailure = "Error: Failed to decode ActivityState from JSON string.";

// The series object, and its cover within it: the name of a file at the root
// of the app group's container (see CoverFiles.h), which the extension draws,
// or a remote URL that the framework downloads and replaces with that name.
inline constexpr const char* kSeriesKey = "series";
inline constexpr const char* kSeriesCoverKey = "cover";

}  // namespace liveactivity
