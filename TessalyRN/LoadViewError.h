#pragma once
// The error channel of ReactNativeHostManager::loadView: a load that fails
// throws a LoadViewError carrying the platform error (domain, code,
// description). Callers that show the view catch it and report the failed
// load; through the runtime message interface the error is stored through
// the selector's last argument instead (see ReactNativeHostManager.h).
#include <stdexcept>

#include "platform/foundation/Error.h"

namespace tessaly {

class LoadViewError : public std::runtime_error {
public:
  explicit LoadViewError(platform::Error error) : std::runtime_error(error.description), error_(std::move(error)) {}
  const platform::Error& error() const { return error_; }

private:
  platform::Error error_;
};

}  // namespace tessaly
