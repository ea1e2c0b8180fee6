/*
 * Reads and writes the delegate-owned window for the runtime key "window", and leaves the stored
 * window alone for any other key.
 */
#include "TessalyRN/WindowProperty.h"

namespace tessaly {

void setWindowProperty(std::shared_ptr<platform::Window>& window, const std::string& key, const std::any& value) {
  if (key != kWindowPropertyKey) return;
  if (const auto* given = std::any_cast<std::shared_ptr<platform::Window>>(&value)) {
    window = *given;
  } else if (!value.has_value()) {
    window = nullptr;
  }
}

std::any windowProperty(const std::shared_ptr<platform::Window>& window, const std::string& key) {
  // The std::any holds a copy of the shared pointer, so a null window still gives a non-empty
  // std::any that contains nullptr.
  if (key == kWindowPropertyKey) return window;
  return {};
}

}  // namespace tessaly
