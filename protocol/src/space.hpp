#pragma once
// Positions, directions, fixed-point vectors and orientations on the wire.
//
//   WirePosition  three signed varints of wire steps (8 grid steps each), within ±(2^27 - 1)
//   Direction     u then v, 16 raw bits each: a unit vector in octahedral form
//   Fixed<Unit>   three two's-complement fields of the unit's width; the most negative is refused
//   Orientation   2-bit left-out index, three 12-bit two's-complement components
#include <array>
#include <cstdint>
#include <optional>

#include "protocol/src/codec/forms.hpp"
#include "shader-common/src/units.hpp"

namespace vey_protocol {

using vey_shader_common::Fixed;
using vey_shader_common::GridPos;
using vey_shader_common::Orientation;

// A grid position that the wire can carry: every coordinate a multiple of 8 grid steps, within
// ±(2^27 - 1) wire steps.
class WirePosition {
 public:
  static constexpr std::int32_t kStepsPerWireStep = 8;
  static constexpr std::int64_t kMaxWireStep = (std::int64_t{1} << 27) - 1;

  // The checking constructor from wire steps.
  [[nodiscard]] static std::optional<WirePosition> from_wire(std::int64_t x, std::int64_t y, std::int64_t z) noexcept;
  // The nearest wire position (halves round up), or none when a coordinate is beyond the wire's range.
  [[nodiscard]] static std::optional<WirePosition> round(GridPos position) noexcept;

  [[nodiscard]] GridPos grid() const noexcept { return grid_; }
  // Each coordinate as wire steps: (v + 4) shifted right arithmetically by 3.
  [[nodiscard]] std::array<std::int32_t, 3> wire_steps() const noexcept;

  // A varint's own failure is reported at that varint; a coordinate out of range at the first bit.
  [[nodiscard]] static codec::Decoded<WirePosition> decode(codec::BitReader& reader) noexcept;
  void encode(codec::BitWriter& writer) const;

  friend bool operator==(const WirePosition&, const WirePosition&) = default;

 private:
  explicit WirePosition(GridPos grid) noexcept : grid_(grid) {}
  GridPos grid_;
};

// A unit vector in octahedral form. Wire: u then v, 16 bits each.
struct Direction {
  std::int16_t u;
  std::int16_t v;

  // The octahedral form of a unit vector; none for a zero or non-finite vector.
  [[nodiscard]] static std::optional<Direction> of(float x, float y, float z) noexcept;
  // The unit vector back (the inverse of `of`, to within the form's precision).
  [[nodiscard]] std::array<float, 3> unit() const noexcept;

  [[nodiscard]] static codec::Decoded<Direction> decode(codec::BitReader& reader) noexcept;
  void encode(codec::BitWriter& writer) const;

  friend bool operator==(const Direction&, const Direction&) = default;
};

// The width of one component of a fixed-point vector on the wire.
template <class Unit>
struct FixedWidth;
template <>
struct FixedWidth<vey_shader_common::ShipVelocity> : std::integral_constant<unsigned, 17> {};
template <>
struct FixedWidth<vey_shader_common::ShipAcceleration> : std::integral_constant<unsigned, 17> {};
template <>
struct FixedWidth<vey_shader_common::ShipAngularVelocity> : std::integral_constant<unsigned, 13> {};
template <>
struct FixedWidth<vey_shader_common::ShipAngularAcceleration> : std::integral_constant<unsigned, 16> {};
template <>
struct FixedWidth<vey_shader_common::MissileVelocity> : std::integral_constant<unsigned, 19> {};

namespace detail {
// Three components of `width` bits; OutOfRange at the first bit when one is the most negative value.
[[nodiscard]] codec::Decoded<std::array<std::int32_t, 3>> fixed_components(codec::BitReader& reader,
                                                                          unsigned width) noexcept;
}  // namespace detail

template <class Unit>
[[nodiscard]] codec::Decoded<Fixed<Unit>> decode_fixed(codec::BitReader& reader) noexcept {
  const auto c = VEY_TRY(detail::fixed_components(reader, FixedWidth<Unit>::value));
  return Fixed<Unit>(c[0], c[1], c[2]);
}

// The rule of a valid Orientation, also the wire's check.
[[nodiscard]] std::optional<Orientation> checked_orientation(Orientation o) noexcept;
[[nodiscard]] codec::Decoded<Orientation> decode_orientation(codec::BitReader& reader) noexcept;

}  // namespace vey_protocol
