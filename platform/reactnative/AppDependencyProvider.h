#pragma once
// React Native's app dependency provider: the third-party component and
// module tables of the app. The stand-in carries nothing; the factory
// delegate holds it so that a launch can be checked for having set one.
#include "platform/runtime/RuntimeObject.h"

namespace platform {

class AppDependencyProvider : public RuntimeObject {};

}  // namespace platform
