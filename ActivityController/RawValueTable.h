#pragma once
// Enumerations with fixed text forms: one table per enumeration, read both
// ways. Matching is exact, case included.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace tessaly {

template <class Enum, std::size_t N>
using RawValueTable = std::array<std::pair<Enum, std::string_view>, N>;

template <class Enum, std::size_t N>
constexpr std::string_view rawValueIn(const RawValueTable<Enum, N>& table, Enum value) {
  for (const auto& [candidate, raw] : table) {
    if (candidate == value) return raw;
  }
  return {};
}

template <class Enum, std::size_t N>
constexpr std::optional<Enum> caseForRawValue(const RawValueTable<Enum, N>& table, std::string_view raw) {
  for (const auto& [candidate, text] : table) {
    if (text == raw) return candidate;
  }
  return std::nullopt;
}

}  // namespace tessaly
