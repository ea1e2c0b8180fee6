#pragma once
#include <string>
#include <string_view>

#include "platform/view/View.h"

namespace tickerlet {

// The one app group the extension reads; the framework writes covers there.
inline constexpr const char* kAppGroupIdentifier = "group.org.reactjs.native.Quorra.App.Marro";

// A cover read from the root of the app-group container, or the logo when
// there is no container, the name is not a plain file name, or the file is
// missing or does not decode. Sized and clipped the same either way. Reads
// and decodes the file each time its body is built.
struct SharedImage {
  std::string imageName;
  double width = 0;
  double height = 0;
  double cornerRadius = 0;

  platform::view::View body() const;
};

// Not empty, no path separator (nor NUL), neither "." nor "..".
bool isPlainFileName(std::string_view name);

}  // namespace tickerlet
