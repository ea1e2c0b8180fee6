#pragma once
// A scenario line that cannot be carried out; the runner reports the reason
// as an "error" line and goes on.
#include <stdexcept>
#include <string>

namespace sim {

class ScenarioError : public std::runtime_error {
public:
  explicit ScenarioError(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace sim
