#pragma once
// Visits a std::variant with one lambda per alternative.
namespace vey_protocol::codec {
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
}  // namespace vey_protocol::codec
