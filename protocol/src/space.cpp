/*
 * Converts positions, directions, fixed-point vectors and orientations between their in-memory
 * values and their compact wire forms. Positions travel as coarser grid steps, directions as two
 * 16-bit octahedral coordinates, and the other components as two's-complement fields of a given
 * width. Decoders read the raw fields first and then apply the range rules, so a value that breaks
 * a rule comes back as an error and not as an object.
 */
#include "protocol/src/space.hpp"

#include <cmath>

namespace vey_protocol {

namespace {

constexpr float kDirectionScale = 32767.0f;
constexpr unsigned kOrientationBits = 12;

bool in_wire_range(std::int64_t w) noexcept {
  return w >= -WirePosition::kMaxWireStep && w <= WirePosition::kMaxWireStep;
}

// Flipping the sign bit and subtracting its weight maps the upper half of the raw range to
// negatives. At width 12, 0xFFF becomes 0x7FF, and 2047 - 2048 is -1; 0x7FF becomes 4095 - 2048 =
// 2047. `raw` must have no bits above `width`.
std::int32_t sign_extend(std::uint64_t raw, unsigned width) noexcept {
  const std::uint64_t sign = std::uint64_t{1} << (width - 1);
  return static_cast<std::int32_t>(static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign));
}

// The sign rule of the octahedral fold: a zero of either sign counts as positive.
float fold_sign(float x) noexcept { return x < 0.0f ? -1.0f : 1.0f; }

}  // namespace

std::optional<WirePosition> WirePosition::from_wire(std::int64_t x, std::int64_t y, std::int64_t z) noexcept {
  // Checked before the multiplication and the narrowing, so an arbitrary 64-bit wire value never
  // reaches them.
  if (!in_wire_range(x) || !in_wire_range(y) || !in_wire_range(z)) return std::nullopt;
  return WirePosition(GridPos{static_cast<std::int32_t>(x * kStepsPerWireStep),
                              static_cast<std::int32_t>(y * kStepsPerWireStep),
                              static_cast<std::int32_t>(z * kStepsPerWireStep)});
}

std::optional<WirePosition> WirePosition::round(GridPos p) noexcept {
  // Rounds to the nearest multiple of 8 with halves going up: 12 gives 16 >> 3 = 2, and -12 gives
  // -8 >> 3 = -1. Widening first keeps the + 4 from overflowing near the int32 limit. The range is
  // judged after rounding.
  return from_wire((std::int64_t{p.x} + 4) >> 3, (std::int64_t{p.y} + 4) >> 3, (std::int64_t{p.z} + 4) >> 3);
}

std::array<std::int32_t, 3> WirePosition::wire_steps() const noexcept {
  const auto steps = [](std::int32_t v) { return static_cast<std::int32_t>((std::int64_t{v} + 4) >> 3); };
  return {steps(grid_.x), steps(grid_.y), steps(grid_.z)};
}

codec::Decoded<WirePosition> WirePosition::decode(codec::BitReader& reader) noexcept {
  const std::uint64_t start = reader.position();
  const std::int64_t x = VEY_TRY(reader.signed_varint());
  const std::int64_t y = VEY_TRY(reader.signed_varint());
  const std::int64_t z = VEY_TRY(reader.signed_varint());
  const auto position = from_wire(x, y, z);
  // A range failure is reported at the first component's bit, whichever component caused it.
  if (!position) return codec::fail(codec::DecodeErrorKind::OutOfRange, start);
  return *position;
}

void WirePosition::encode(codec::BitWriter& writer) const {
  for (std::int32_t w : wire_steps()) writer.signed_varint(w);
}

// Projects the vector onto the octahedron |x| + |y| + |z| = 1 and keeps x and y; the lower half is
// folded outwards over the corners of the square, so z need not be sent. The input may have any
// usable length. For (0, 0, -1) the fold turns (0, 0) into (1, 1), stored as (32767, 32767).
std::optional<Direction> Direction::of(float x, float y, float z) noexcept {
  const float l1 = std::fabs(x) + std::fabs(y) + std::fabs(z);
  // The sum is tested too, because finite components can overflow it: 2e38 + 2e38 exceeds a float.
  // A zero vector has no direction and is refused.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !(l1 > 0.0f) || !std::isfinite(l1)) {
    return std::nullopt;
  }
  float px = x / l1;
  float py = y / l1;
  if (z < 0.0f) {
    // Both folded values need the unfolded px and py, hence the temporaries.
    const float fx = (1.0f - std::fabs(py)) * fold_sign(px);
    const float fy = (1.0f - std::fabs(px)) * fold_sign(py);
    px = fx;
    py = fy;
  }
  const auto quantise = [](float c) {
    const float r = std::nearbyint(c * kDirectionScale);
    return static_cast<std::int16_t>(r < -32768.0f ? -32768.0f : (r > 32767.0f ? 32767.0f : r));
  };
  return Direction{quantise(px), quantise(py)};
}

// Undoes the projection: z is what |x| + |y| leaves of 1, and a negative z means the point was
// folded. (32767, 32767) gives z = -1 and unfolds to (0, 0, -1). The length cannot be zero, since
// x and y at 0 make z 1.
std::array<float, 3> Direction::unit() const noexcept {
  float x = static_cast<float>(u) / kDirectionScale;
  float y = static_cast<float>(v) / kDirectionScale;
  const float z = 1.0f - std::fabs(x) - std::fabs(y);
  if (z < 0.0f) {
    const float fx = (1.0f - std::fabs(y)) * fold_sign(x);
    const float fy = (1.0f - std::fabs(x)) * fold_sign(y);
    x = fx;
    y = fy;
  }
  const float length = std::sqrt(x * x + y * y + z * z);
  return {x / length, y / length, z / length};
}

codec::Decoded<Direction> Direction::decode(codec::BitReader& reader) noexcept {
  const auto u = static_cast<std::int16_t>(static_cast<std::uint16_t>(VEY_TRY(reader.bits(16))));
  const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(VEY_TRY(reader.bits(16))));
  return Direction{u, v};
}

void Direction::encode(codec::BitWriter& writer) const {
  // The unsigned cast keeps a negative value's pattern within 16 bits: -1 is written as 0xFFFF.
  writer.bits(static_cast<std::uint16_t>(u), 16);
  writer.bits(static_cast<std::uint16_t>(v), 16);
}

namespace detail {

// Refuses the most negative value, -2048 at width 12, which leaves a range symmetric about zero.
// `width` must stay below 32, or the negated bound would overflow.
codec::Decoded<std::array<std::int32_t, 3>> fixed_components(codec::BitReader& reader, unsigned width) noexcept {
  const std::uint64_t start = reader.position();
  std::array<std::int32_t, 3> c{};
  bool refused = false;
  for (std::int32_t& component : c) {
    component = sign_extend(VEY_TRY(reader.bits(width)), width);
    // Only noted here, so that all three components are read first; a truncated later component is
    // therefore reported ahead of the range error.
    refused = refused || component == -(std::int32_t{1} << (width - 1));
  }
  if (refused) return codec::fail(codec::DecodeErrorKind::OutOfRange, start);
  return c;
}

}  // namespace detail

std::optional<Orientation> checked_orientation(Orientation o) noexcept {
  if (!o.valid()) return std::nullopt;
  return o;
}

codec::Decoded<Orientation> decode_orientation(codec::BitReader& reader) noexcept {
  return codec::checked(
      reader,
      [](codec::BitReader& r) -> codec::Decoded<Orientation> {
        Orientation o{};
        o.largest = static_cast<std::uint32_t>(VEY_TRY(r.bits(2)));
        // Three signed 12-bit components, -2048 to 2047, follow the 2-bit field, 38 bits in all;
        // whether they form an orientation is left to checked_orientation.
        for (int& c : o.components) c = sign_extend(VEY_TRY(r.bits(kOrientationBits)), kOrientationBits);
        return o;
      },
      &checked_orientation);
}

}  // namespace vey_protocol
