#pragma once
// A visitor for std::visit made of one lambda per alternative.
namespace platform::view {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace platform::view
