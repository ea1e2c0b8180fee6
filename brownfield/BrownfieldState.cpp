/*
 * Each static host call on shared state is forwarded to the single process-wide
 * BrownfieldStateInternal registry, so host and JavaScript read and write the same keyed objects.
 */
#include "brownfield/BrownfieldState.h"

#include "brownfield/BrownfieldStateInternal.h"

namespace tessaly {

// A key never set, or deleted since, is missing from the registry and reads as no value.
SharedValue BrownfieldState::get(const std::string& key) { return BrownfieldStateInternal::shared().get(key); }

void BrownfieldState::set(const std::string& key, SharedValue value) {
  BrownfieldStateInternal::shared().set(key, std::move(value));
}

platform::combine::AnyCancellable BrownfieldState::subscribe(const std::string& key,
                                                             std::function<void(const SharedValue&)> callback) {
  return BrownfieldStateInternal::shared().subscribe(key, std::move(callback));
}

SharedValue BrownfieldState::deleteKey(const std::string& key) { return BrownfieldStateInternal::shared().deleteKey(key); }

}  // namespace tessaly
