#pragma once
// The JSON text of each held breadcrumb, made once when it is added: as the
// state file writes it and as a crash report carries it. A save or a new
// crash context then joins texts, so a breadcrumb costs the conversion of
// that one breadcrumb, not of all 200.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "services/NativeCrashLogger/ReporterState.h"

namespace tessaly {

class EncodedBreadcrumbs {
public:
  void append(const Breadcrumb& breadcrumb);
  void dropOldest(std::size_t count);
  void assign(const std::vector<Breadcrumb>& breadcrumbs);
  void clear() { texts_.clear(); }

  // The text of the whole array as ReporterState::encode writes it.
  std::string stateArray() const;
  // The text of the array of the unwrapped breadcrumbs (fromAnyCodable).
  std::string reportArray() const;

private:
  struct Texts {
    std::string state;
    std::string report;
  };
  std::string join(std::string Texts::*member) const;

  std::deque<Texts> texts_;
};

}  // namespace tessaly
