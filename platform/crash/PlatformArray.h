#pragma once
// An immutable array whose element access is checked the platform's way: an
// index out of bounds raises the range exception instead of reading past the
// end. Not synchronised; share it only read-only.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/crash/PlatformException.h"

namespace platform {

template <class T>
class PlatformArray {
public:
  PlatformArray() = default;
  explicit PlatformArray(std::vector<T> elements) : elements_(std::move(elements)) {}

  std::size_t count() const { return elements_.size(); }
  const T& objectAtIndex(std::size_t index) const {
    if (index >= elements_.size()) {
      raisePlatformException(kRangeExceptionName,
                             "index " + std::to_string(index) + " beyond bounds " +
                                 (elements_.empty() ? std::string("for empty array")
                                                    : "[0 .. " + std::to_string(elements_.size() - 1) + "]"));
    }
    return elements_[index];
  }

private:
  std::vector<T> elements_;
};

}  // namespace platform
