#pragma once
// Visits a std::variant with one lambda per alternative.
namespace vey_common {
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace vey_common
