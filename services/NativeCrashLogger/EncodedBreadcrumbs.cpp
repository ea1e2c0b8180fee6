#include "services/NativeCrashLogger/EncodedBreadcrumbs.h"

#include <algorithm>

namespace tessaly {

void EncodedBreadcrumbs::append(const Breadcrumb& breadcrumb) {
  texts_.push_back(
      {platform::writeJson(ReporterState::encodeBreadcrumb(breadcrumb)), platform::writeJson(fromAnyCodable(breadcrumb))});
}

void EncodedBreadcrumbs::dropOldest(std::size_t count) {
  texts_.erase(texts_.begin(), texts_.begin() + static_cast<std::ptrdiff_t>(std::min(count, texts_.size())));
}

void EncodedBreadcrumbs::assign(const std::vector<Breadcrumb>& breadcrumbs) {
  texts_.clear();
  for (const auto& breadcrumb : breadcrumbs) append(breadcrumb);
}

std::string EncodedBreadcrumbs::stateArray() const { return join(&Texts::state); }
std::string EncodedBreadcrumbs::reportArray() const { return join(&Texts::report); }

std::string EncodedBreadcrumbs::join(std::string Texts::*member) const {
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
