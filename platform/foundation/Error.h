#pragma once
// An error value as the platform reports it: a domain, a code and a
// human-readable description.
#include <cstdint>
#include <string>

namespace platform {

struct Error {
  std::string domain;
  std::int64_t code = 0;
  std::string description;
};

}  // namespace platform
