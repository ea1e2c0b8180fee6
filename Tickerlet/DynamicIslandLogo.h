#pragma once
#include "platform/view/View.h"

namespace tickerlet {

// The logo of the compact leading and minimal regions, fitted into 18 x 18.
struct DynamicIslandLogo {
  platform::view::View body() const;
};

}  // namespace tickerlet
