#pragma once
// The held breadcrumbs, each with its JSON text made once when it is added:
// as the state file writes it and as a crash report carries it. A save or a
// new crash context then joins texts, so a breadcrumb costs the conversion
// of that one breadcrumb, not of all 200.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "services/NativeCrashLogger/ReporterState.h"

namespace tessaly {

class EncodedBreadcrumbs {
public:
  struct Texts {
    std::string state;
    std::string report;
    std::size_t largest() const { return std::max(state.size(), report.size()); }
  };
  static Texts encode(const Breadcrumb& breadcrumb);

  void append(const Breadcrumb& breadcrumb) { append(encode(breadcrumb)); }
  void append(Texts texts);
  void dropOldest(std::size_t count);
  // How many of the oldest must go so that at most `maxCount` remain and
  // neither array's text takes more than `maxBytes`.
  std::size_t oldestBeyond(std::size_t maxCount, std::size_t maxBytes) const;
  // Replaces every held breadcrumb.
  void assign(const std::vector<Breadcrumb>& breadcrumbs);
  void clear();
  std::size_t size() const { return texts_.size(); }
  const std::deque<Texts>& texts() const { return texts_; }

  // The text of the whole array as ReporterState::encode writes it.
  std::string stateArray() const;
  // The text of the array of the unwrapped breadcrumbs (fromAnyCodable).
  std::string reportArray() const;

private:
  static std::size_t arrayBytes(std::size_t textBytes, std::size_t count) {
    return 2 + textBytes + (count > 0 ? count - 1 : 0);
  }
  std::string join(std::string Texts::*member) const;

  std::deque<Texts> texts_;
  std::size_t stateBytes_ = 0;   // of all the state texts
  std::size_t reportBytes_ = 0;  // of all the report texts
};

}  // namespace tessaly
