#pragma once
// The extension's logo: the image asset "tessaly_logo" of its own bundle,
// shown in place of a missing cover and in the Dynamic Island.
#include "platform/view/View.h"

namespace tickerlet {

inline constexpr const char* kLogoAssetName = "tessaly_logo";

// The bare asset image; each use sizes it itself.
platform::view::View logoImage();

}  // namespace tickerlet
