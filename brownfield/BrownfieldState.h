#pragma once
// The host's side of brownfield shared state: read, set, subscribe to and
// delete keys shared with JavaScript. Callable from any thread; subscriber
// callbacks run on the thread of whoever sets the key (see
// BrownfieldStateInternal).
#include <functional>
#include <string>

#include "brownfield/SharedValue.h"
#include "platform/combine/AnyCancellable.h"

namespace tessaly {

struct BrownfieldState {
  static SharedValue get(const std::string& key);
  static void set(const std::string& key, SharedValue value);
  static platform::combine::AnyCancellable subscribe(const std::string& key,
                                                     std::function<void(const SharedValue&)> callback);
  static SharedValue deleteKey(const std::string& key);
};

}  // namespace tessaly
