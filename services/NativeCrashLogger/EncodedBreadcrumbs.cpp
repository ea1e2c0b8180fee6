#include "services/NativeCrashLogger/EncodedBreadcrumbs.h"

#include <algorithm>

namespace tessaly {

EncodedBreadcrumbs::Entry EncodedBreadcrumbs::encode(Breadcrumb breadcrumb) {
  Texts texts{platform::writeJson(ReporterState::encodeBreadcrumb(breadcrumb)),
              platform::writeJson(fromAnyCodable(breadcrumb))};
  return {std::move(breadcrumb), std::move(texts)};
}

void EncodedBreadcrumbs::append(Entry entry) {
  stateBytes_ += entry.texts.state.size();
  reportBytes_ += entry.texts.report.size();
  entries_.push_back(std::move(entry));
}

void EncodedBreadcrumbs::dropOldest(std::size_t count) {
  const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(std::min(count, entries_.size()));
  for (auto it = entries_.begin(); it != end; ++it) {
    stateBytes_ -= it->texts.state.size();
    reportBytes_ -= it->texts.report.size();
  }
  entries_.erase(entries_.begin(), end);
}

void EncodedBreadcrumbs::clear() {
  entries_.clear();
  stateBytes_ = reportBytes_ = 0;
}

std::size_t EncodedBreadcrumbs::oldestBeyond(std::size_t maxCount, std::size_t maxBytes) const {
  std::size_t drop = 0, state = stateBytes_, report = reportBytes_;
  while (drop < entries_.size()) {
    const std::size_t left = entries_.size() - drop;
    if (left <= maxCount && arrayBytes(state, left) <= maxBytes && arrayBytes(report, left) <= maxBytes) break;
    state -= entries_[drop].texts.state.size();
    report -= entries_[drop].texts.report.size();
    ++drop;
  }
  return drop;
}

void EncodedBreadcrumbs::assign(std::vector<Breadcrumb> breadcrumbs) {
  clear();
  for (auto& breadcrumb : breadcrumbs) append(std::move(breadcrumb));
}

std::string EncodedBreadcrumbs::stateArray() const { return join(&Texts::state); }
std::string EncodedBreadcrumbs::reportArray() const { return join(&Texts::report); }

std::string EncodedBreadcrumbs::join(std::string Texts::*member) const {
  std::size_t size = 2;
  for (const auto& entry : entries_) size += (entry.texts.*member).size() + 1;
  std::string out;
  out.reserve(size);
  out += '[';
  for (const auto& entry : entries_) {
    if (out.size() > 1) out += ',';
    out += entry.texts.*member;
  }
  out += ']';
  return out;
}

}  // namespace tessaly
