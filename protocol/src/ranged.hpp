#pragma once
// Floats under a range rule. On the wire a plain f32: NonFinite for an infinity or a NaN comes
// first, then OutOfRange at the float for a value outside the rule. Negative zero counts as zero.
//
//   Decoded<Ranged<AboveZero>> thrust = Ranged<AboveZero>::decode(reader);
#include <optional>

#include "protocol/src/codec/forms.hpp"

namespace vey_protocol {

// x >= 0
struct AtLeastZero {
  static constexpr bool accepts(float x) noexcept { return x >= 0.0f; }
};
// x > 0 (the smallest subnormal passes, both zeros do not)
struct AboveZero {
  static constexpr bool accepts(float x) noexcept { return x > 0.0f; }
};
// 0 <= x <= 1
struct ZeroToOne {
  static constexpr bool accepts(float x) noexcept { return x >= 0.0f && x <= 1.0f; }
};
// 0 <= x <= pi (the float 3.1415927)
struct HalfTurn {
  static constexpr float kMax = 3.1415927f;
  static constexpr bool accepts(float x) noexcept { return x >= 0.0f && x <= kMax; }
};

template <class Rule>
class Ranged {
 public:
  // Empty for a value that is not finite or breaks the rule.
  [[nodiscard]] static constexpr std::optional<Ranged> make(float value) noexcept {
    if (!(value - value == 0.0f) || !Rule::accepts(value)) return std::nullopt;
    return Ranged(value);
  }
  [[nodiscard]] constexpr float get() const noexcept { return value_; }

  [[nodiscard]] static codec::Decoded<Ranged> decode(codec::BitReader& reader) noexcept {
    return codec::checked(reader, &codec::BitReader::f32, &Ranged::make);
  }

  friend constexpr bool operator==(const Ranged&, const Ranged&) = default;

 private:
  constexpr explicit Ranged(float value) noexcept : value_(value) {}
  float value_;
};

}  // namespace vey_protocol
