/*
 * Keeps each held breadcrumb's two JSON texts in a deque, oldest first, along with running byte
 * totals for the state form and the report form. append and dropOldest update those totals with
 * every change, so oldestBeyond can decide how much to trim without encoding anything again. join
 * then builds either array from the stored texts. For example, three texts of 10 bytes each give
 * an array of 2 + 30 + 2 = 34 bytes: two brackets and two commas.
 */
#include "services/NativeCrashLogger/EncodedBreadcrumbs.h"

#include <algorithm>

namespace tessaly {

EncodedBreadcrumbs::Texts EncodedBreadcrumbs::encode(const Breadcrumb& breadcrumb) {
  return {platform::writeJson(ReporterState::encodeBreadcrumb(breadcrumb)), platform::writeJson(fromAnyCodable(breadcrumb))};
}

void EncodedBreadcrumbs::append(Texts texts) {
  stateBytes_ += texts.state.size();
  reportBytes_ += texts.report.size();
  texts_.push_back(std::move(texts));
}

void EncodedBreadcrumbs::dropOldest(std::size_t count) {
  // The count is clamped to what is held, so asking to drop more than that just empties the deque
  // instead of running past its end.
  const auto end = texts_.begin() + static_cast<std::ptrdiff_t>(std::min(count, texts_.size()));
  for (auto it = texts_.begin(); it != end; ++it) {
    stateBytes_ -= it->state.size();
    reportBytes_ -= it->report.size();
  }
  texts_.erase(texts_.begin(), end);
}

void EncodedBreadcrumbs::clear() {
  texts_.clear();
  stateBytes_ = reportBytes_ = 0;
}

// This walks from the oldest entry and subtracts each dropped text from copies of the totals. It
// stops at the first count where both arrays fit. With 201 held and a maxCount of 200, at least
// one is dropped even when the bytes would fit.
std::size_t EncodedBreadcrumbs::oldestBeyond(std::size_t maxCount, std::size_t maxBytes) const {
  std::size_t drop = 0, state = stateBytes_, report = reportBytes_;
  while (drop < texts_.size()) {
    const std::size_t left = texts_.size() - drop;
    if (left <= maxCount && arrayBytes(state, left) <= maxBytes && arrayBytes(report, left) <= maxBytes) break;
    state -= texts_[drop].state.size();
    report -= texts_[drop].report.size();
    ++drop;
  }
  return drop;
}

void EncodedBreadcrumbs::assign(const std::vector<Breadcrumb>& breadcrumbs) {
  clear();
  for (const auto& breadcrumb : breadcrumbs) append(breadcrumb);
}

std::string EncodedBreadcrumbs::stateArray() const { return join(&Texts::state); }
std::string EncodedBreadcrumbs::reportArray() const { return join(&Texts::report); }

std::string EncodedBreadcrumbs::join(std::string Texts::*member) const {
  // The estimate allows one comma per text, which is one byte more than needed, so the string
  // never grows while it is being built.
  std::size_t size = 2;
  for (const auto& texts : texts_) size += (texts.*member).size() + 1;
  std::string out;
  out.reserve(size);
  out += '[';
  for (const auto& texts : texts_) {
    if (out.size() > 1) out += ',';
    out += texts.*member;
  }
  out += ']';
  return out;
}

}  // namespace tessaly
