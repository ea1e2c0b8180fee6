#pragma once
// An archive that objects can be decoded from (for initialisers that take
// one). It carries keyed JSON values; the system decodes nothing from it.
#include "platform/foundation/Json.h"

namespace platform {

struct Coder {
  Json values = Json::object();
};

}  // namespace platform
