/*
 * Returns the logo asset by name; each caller applies its own sizing.
 */
#include "Tickerlet/TessalyLogo.h"

namespace tickerlet {

platform::view::View logoImage() { return platform::view::View::assetImage(kLogoAssetName); }

}  // namespace tickerlet
