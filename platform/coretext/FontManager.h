#pragma once
// CoreText's font registration, as a recording stand-in: every call to
// registerFonts is kept (the URLs in the order given, the scope, the enabled
// flag and whether a per-font completion handler was passed) and reported
// to the recorder's listeners on the calling thread. Nothing is loaded;
// registration always "succeeds", and a completion handler, when given, is
// called once per URL with no error before registerFonts returns.
#include <functional>
#include <optional>
#include <vector>

#include "platform/foundation/CallRecorder.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"

namespace platform {

enum class FontScope { None, Process, Persistent, Session };
enum class FontActivation { Enabled, Disabled };

struct FontRegistration {
  std::vector<URL> urls;
  FontScope scope = FontScope::None;
  bool enabled = false;
  bool hadCompletionHandler = false;
};

class FontManager {
public:
  using PerFontCompletion = std::function<void(const URL&, const std::optional<Error>&)>;

  static void registerFonts(const std::vector<URL>& urls, FontScope scope, FontActivation activation,
                            PerFontCompletion completion = nullptr);

  static CallRecorder<FontRegistration>& registrations();
};

}  // namespace platform
