#pragma once
// The module host's React Native factory delegate: React Native's delegate,
// used with ExpoReactNativeFactory. It adds no hook of its own; systems
// derive their delegates from it.
#include "platform/reactnative/ReactNativeFactoryDelegate.h"

namespace platform {

class ExpoReactNativeFactoryDelegate : public ReactNativeFactoryDelegate {};

}  // namespace platform
