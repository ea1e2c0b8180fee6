#pragma once
// A box around one host subscriber of a shared-state key. Only its identity
// matters: a subscription is removed by finding its box.
#include <functional>

#include "brownfield/SharedValue.h"

namespace tessaly {

class ListenerRef {
public:
  explicit ListenerRef(std::function<void(const SharedValue&)> callback) : callback(std::move(callback)) {}
  const std::function<void(const SharedValue&)> callback;
};

}  // namespace tessaly
