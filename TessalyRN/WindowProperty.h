#pragma once
// The runtime property "window" that the framework's application and scene
// delegates answer, as UIKit's delegates do: a std::shared_ptr<Window>. The
// owner keeps the window; these read and write it for the property's key.
// The caller's thread rules apply (both owners are main thread only).
#include <any>
#include <memory>
#include <string>

#include "platform/uikit/Window.h"

namespace tessaly {

inline constexpr const char* kWindowPropertyKey = "window";

// For the key "window": a window sets it, no value clears it, a value of
// another type changes nothing. Other keys change nothing.
void setWindowProperty(std::shared_ptr<platform::Window>& window, const std::string& key, const std::any& value);

// The window for the key "window"; no value for other keys.
std::any windowProperty(const std::shared_ptr<platform::Window>& window, const std::string& key);

}  // namespace tessaly
