#pragma once
#include <string>

#include "LiveActivityContract/CoverFiles.h"
#include "platform/image/ImageLoader.h"
#include "platform/view/View.h"

namespace tickerlet {

// The one app group the extension reads; the framework writes covers there.
inline constexpr const char* kAppGroupIdentifier = liveactivity::kCoverAppGroup;

// A cover read from the root of the app-group container, or the logo when
// there is no container, the name is not a plain file name (the contract's
// isPlainFileName), or the file is missing, not a regular file or does not
// decode. Sized and clipped the same either way. Reads and decodes the file each time its body is built, no
// larger than it is drawn (coverPixelSize); the image records the decoded
// pixel size.
struct SharedImage {
  std::string imageName;
  double width = 0;
  double height = 0;
  double cornerRadius = 0;

  platform::view::View body() const;
};

// The size a cover is decoded at for a frame of width x height points: it
// fills the frame at the contract's kCoverPixelsPerPoint (its shorter side,
// relative to the frame, reaches the frame's), as it is drawn to fill and
// clipped. Each side at least 1 and at most kMaxImageDimension pixels.
platform::ImageTarget coverPixelSize(double width, double height);

}  // namespace tickerlet
