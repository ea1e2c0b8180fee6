#pragma once
#include <string>
#include <string_view>

#include "platform/image/ImageLoader.h"
#include "platform/view/View.h"

namespace tickerlet {

// The one app group the extension reads; the framework writes covers there.
inline constexpr const char* kAppGroupIdentifier = "group.org.reactjs.native.Quorra.App.Marro";

// A cover read from the root of the app-group container, or the logo when
// there is no container, the name is not a plain file name, or the file is
// missing, not a regular file or does not decode. Sized and clipped the same
// either way. Reads and decodes the file each time its body is built, no
// larger than it is drawn (coverPixelSize); the image records the decoded
// pixel size.
struct SharedImage {
  std::string imageName;
  double width = 0;
  double height = 0;
  double cornerRadius = 0;

  platform::view::View body() const;
};

// Pixels per point of the densest screens the extension draws on.
inline constexpr double kCoverPixelsPerPoint = 3;

// The size a cover is decoded at for a frame of width x height points: it
// fills the frame at kCoverPixelsPerPoint (its shorter side, relative to the
// frame, reaches the frame's), as it is drawn to fill and clipped. Each side
// at least 1 and at most kMaxImageDimension pixels.
platform::ImageTarget coverPixelSize(double width, double height);

// Not empty, no path separator (nor NUL), neither "." nor "..".
bool isPlainFileName(std::string_view name);

}  // namespace tickerlet
