#pragma once
// Colours from hex texts such as "#22B870": every fixed colour of the
// extension is made this way. Always gives an opaque sRGB colour; a text
// that does not scan gives black.
#include <string_view>

#include "platform/view/Color.h"

namespace tickerlet {

platform::view::Color colorFromHex(std::string_view hex);

}  // namespace tickerlet
