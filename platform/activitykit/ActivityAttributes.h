#pragma once
// What a live-activity attributes type provides, for both sides of the
// service: the app's typed Activity<A> (Activity.h) and the extension's
// ActivityConfiguration<A> (platform/view). One contract, so that the two
// declarations of one type can be checked against the same rules.
//
//   static constexpr std::string_view kTypeName;   the service's type name
//   Json encode() const;
//   static std::optional<A> decode(const Json&);   no value when it does not
//                                                  decode; never throws
//   struct ContentState with the same encode()/decode() pair.
#include <concepts>
#include <optional>
#include <string_view>

#include "platform/foundation/Json.h"

namespace platform {

template <class T>
concept ActivityCoding = requires(const T& value, const Json& json) {
  { value.encode() } -> std::convertible_to<Json>;
  { T::decode(json) } -> std::same_as<std::optional<T>>;
};

template <class A>
concept ActivityAttributes = ActivityCoding<A> && ActivityCoding<typename A::ContentState> && requires {
  { A::kTypeName } -> std::convertible_to<std::string_view>;
};

}  // namespace platform
