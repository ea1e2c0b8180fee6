#pragma once
// A handler of React Native's root-view creation that a module provider can
// contribute: the module host asks each for a root view before making its
// own. The handler class is named for the runtime; `make` creates one.
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/RuntimeObject.h"

namespace platform {

struct ReactDelegateHandlerClass {
  std::string className;
  std::function<std::shared_ptr<RuntimeObject>()> make;
};

}  // namespace platform
