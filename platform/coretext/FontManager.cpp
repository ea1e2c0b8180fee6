/*
 * Records each registration in a process-wide recorder, then reports success for every URL through
 * the optional completion handler.
 */
#include "platform/coretext/FontManager.h"

namespace platform {

CallRecorder<FontRegistration>& FontManager::registrations() {
  // Allocated once and never deleted, so the recorder stays usable during static destruction.
  static auto* recorder = new CallRecorder<FontRegistration>;
  return *recorder;
}

void FontManager::registerFonts(const std::vector<URL>& urls, FontScope scope, FontActivation activation,
                                PerFontCompletion completion) {
  registrations().record(
      FontRegistration{urls, scope, activation == FontActivation::Enabled, static_cast<bool>(completion)});
  if (completion) {
    for (const auto& url : urls) completion(url, std::nullopt);
  }
}

}  // namespace platform
