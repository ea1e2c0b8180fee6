#pragma once
// The crash logger's persisted state: the identifiers the JavaScript layer
// set and the breadcrumbs it left, coded as one JSON object whose keys are
// the field names. Absent identifiers are omitted; "breadcrumbs" is always
// written and must be present (an array of objects) for a decode to succeed;
// an identifier of any type but string (or null, read as absent) fails the
// whole decode.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/NativeCrashLogger/AnyCodable.h"

namespace tessaly {

using Breadcrumb = AnyCodableDictionary;

struct ReporterState {
  std::optional<std::string> userId;
  std::optional<std::string> deviceId;
  std::optional<std::string> visitId;
  std::optional<std::string> visitorId;
  std::vector<Breadcrumb> breadcrumbs;

  platform::Json encode() const;
  // The JSON text of encode(), with the breadcrumbs given as the text of
  // their array (see EncodedBreadcrumbs): the same bytes, without
  // converting every breadcrumb again.
  std::string encodeText(std::string_view breadcrumbsArray) const;
  static platform::Json encodeBreadcrumb(const Breadcrumb& breadcrumb);
  static std::optional<ReporterState> decode(const platform::Json& json);

  bool operator==(const ReporterState& other) const = default;
};

}  // namespace tessaly
