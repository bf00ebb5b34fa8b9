/*
 * Reads a ship's body from its root record and derives from it a capsule for distance tests and
 * the launch of single missiles. The Codec readers consume the fields in file order, so moving a
 * read changes the format. Each returns at the first failed read or broken rule. cell_launch
 * builds on what those readers enforce, then hands a CellLaunch over, whose own launch method
 * passes the stored values on to the shared guidance.
 */
#include "vey-asset/src/body.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "protocol/src/ranged.hpp"
#include "vey-asset/src/file.hpp"
#include "vey-asset/src/finite.hpp"
#include "vey-asset/src/root_values.hpp"
#include "vey-common/src/isolation/panic.hpp"

namespace vey_asset::body {
namespace {

// Within ±π/2 as a 32-bit float.
bool within_quarter_turn(float x) {
  // The 32-bit float nearest to π/2, which lies slightly above it, so a limit stored as exactly a
  // quarter turn still passes.
  constexpr float kQuarterTurn = 1.5707964f;
  return finite(x) && x >= -kQuarterTurn && x <= kQuarterTurn;
}
// Ranged serves only as the test here; callers keep the plain float they read.
bool half_turn(float x) { return vey_protocol::Ranged<vey_protocol::HalfTurn>::make(x).has_value(); }

}  // namespace

// Clamping x finds the nearest point of the segment, and the distance to it is then reduced by the
// radius. With half_length 3 and radius 1, the point (5, 0, 0) clamps to x = 3 and gives 2 − 1 =
// 1. std::clamp needs half_length to be zero or more, which capsule() ensures.
float Capsule::signed_m(vec3 point) const {
  const float x = std::clamp(point.x, -half_length, half_length);
  const float dx = point.x - x;
  return std::sqrt(dx * dx + point.y * point.y + point.z * point.z) - radius;
}

std::optional<std::pair<vey_shader_common::MissileState, vey_shader_common::LaunchState>>
CellLaunch::launch(vey_protocol::Tick segment_start, const vey_shader_common::MotionSegment& segment,
                   const vey_shader_common::MissileFlight& flight, float budget) const {
  constexpr vey_protocol::Tick kGuidanceTicks = std::numeric_limits<std::uint32_t>::max();
  // Both ticks must be checked before the narrowing casts below, which would otherwise wrap a late
  // tick round to an early one.
  if (tick > kGuidanceTicks || segment_start > kGuidanceTicks) return std::nullopt;
  // The guidance takes the direction and its flag as one vector, with the flag as 1 or 0 in w.
  const vec4 side(direction.direction[0], direction.direction[1], direction.direction[2],
                  direction.flag ? 1.0f : 0.0f);
  return vey_shader_common::launch(static_cast<std::uint32_t>(segment_start), segment,
                                   static_cast<std::uint32_t>(tick), cell, semi_axes, flight, budget,
                                   side);
}

std::expected<BodyFile, error::DecodeError> BodyFile::decode(std::span<const std::uint8_t> bytes) {
  return file::decode_root<BodyFile>(bytes, kKind);
}

Capsule BodyFile::capsule() const {
  // The caps end at the ellipsoid's tips when x is the longest semi-axis: 10, 2, 3 gives radius 3
  // and half_length 7. A body wider than long, such as 2, 3, 1, would give −1, so it becomes a
  // sphere of radius 3.
  const float radius = std::max(ellipsoid.y, ellipsoid.z);
  const float half_length = ellipsoid.x - radius;
  return Capsule{.half_length = half_length > 0.0f ? half_length : 0.0f, .radius = radius};
}

std::expected<CellLaunch, NoLaunch> BodyFile::cell_launch(const vey_protocol::Launch& launch,
                                                          std::uint32_t index) const {
  if (!launch_cells) return std::unexpected(NoLaunch::NoCells);
  if (index >= launch.missiles.count()) return std::unexpected(NoLaunch::OutOfRange);
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t first = launch.missiles.first().value();
  // Each limit is tested by subtraction or division before the sum or product it guards, since
  // unsigned arithmetic would wrap silently.
  if (index > kMost - first) return std::unexpected(NoLaunch::OutOfRange);
  const std::uint64_t spacing = launch.value;
  // A spacing of zero is valid and puts the whole volley on one tick; testing it first also avoids
  // dividing by zero.
  if (spacing != 0 && index > kMost / spacing) return std::unexpected(NoLaunch::OutOfRange);
  const std::uint64_t offset = std::uint64_t{index} * spacing;
  if (offset > kMost - launch.at) return std::unexpected(NoLaunch::OutOfRange);

  const auto& cells = launch_cells->cells;
  // With 6 cells and mount 5, missile 4 leaves from cell (5 + 4) % 6 = 3. The sum is taken in 64
  // bits so that it cannot wrap before the remainder.
  const std::uint64_t cell = (std::uint64_t{launch.mount} + index) % cells.size();
  if (cell >= cells.size()) vey_common::isolation::panic("a launch cell below the count");
  const MountFrame& frame = cells[static_cast<std::size_t>(cell)];
  // A launch at tick 100 with spacing 3 gives missile 4 the tick 112.
  return CellLaunch{.tick = launch.at + offset,
                    .cell = vey_shader_common::LaunchCell::of(frame.position, frame.rotation),
                    .missile = first + index,
                    .semi_axes = ellipsoid.semi_axes(),
                    .direction = launch.wrap()};
}

}  // namespace vey_asset::body

namespace vey_asset::root {

using namespace body;

Result<MountFrame> Codec<MountFrame>::read(Reader& r) {
  const vec3 position = VEY_TRY(r.read<vec3>());
  if (!finite(position.x) || !finite(position.y) || !finite(position.z)) {
    return std::unexpected(RootFault::Refused);
  }
  const vec4 rotation = VEY_TRY(r.read<vec4>());
  if (!near_unit(rotation)) return std::unexpected(RootFault::Refused);
  return MountFrame{.position = position, .rotation = rotation};
}

Result<ConeMount> Codec<ConeMount>::read(Reader& r) {
  const MountFrame frame = VEY_TRY(r.read<MountFrame>());
  const float half_angle = VEY_TRY(r.f32());
  if (!half_turn(half_angle)) return std::unexpected(RootFault::Refused);
  return ConeMount{.frame = frame, .half_angle = half_angle};
}

Result<TurretMount> Codec<TurretMount>::read(Reader& r) {
  const MountFrame frame = VEY_TRY(r.read<MountFrame>());
  const float turn = VEY_TRY(r.f32());
  if (!half_turn(turn)) return std::unexpected(RootFault::Refused);
  const float low = VEY_TRY(r.f32());
  if (!within_quarter_turn(low)) return std::unexpected(RootFault::Refused);
  const float high = VEY_TRY(r.f32());
  // Equal limits are accepted and leave a single tilt angle. Both are known to be finite by now,
  // so the comparison cannot be fooled by a NaN.
  if (!within_quarter_turn(high) || low > high) return std::unexpected(RootFault::Refused);
  auto model = VEY_TRY(r.read<vey_protocol::AssetName>());
  return TurretMount{
      .frame = frame, .half_turn = turn, .low = low, .high = high, .model = std::move(model)};
}

Result<LaunchCells> Codec<LaunchCells>::read(Reader& r) {
  auto cells = VEY_TRY(r.list<MountFrame>());
  // Refusing an empty list keeps the remainder by the cell count in cell_launch defined.
  if (cells.empty() || cells.size() > 65535) return std::unexpected(RootFault::Refused);
  auto model = VEY_TRY(r.read<vey_protocol::AssetName>());
  return LaunchCells{.cells = std::move(cells), .model = std::move(model)};
}

Result<EngineMount> Codec<EngineMount>::read(Reader& r) {
  const MountFrame frame = VEY_TRY(r.read<MountFrame>());
  const float size = VEY_TRY(r.f32());
  if (!above_zero(size)) return std::unexpected(RootFault::Refused);
  return EngineMount{.frame = frame, .size = size};
}

Result<BodyFile> Codec<BodyFile>::read(Reader& r) {
  BodyFile body{};
  const vec3 axes = VEY_TRY(r.read<vec3>());
  if (!above_zero(axes.x) || !above_zero(axes.y) || !above_zero(axes.z)) {
    return std::unexpected(RootFault::Refused);
  }
  body.ellipsoid = Ellipsoid{.x = axes.x, .y = axes.y, .z = axes.z};
  // laser_cones and cone_mounts share one element type, so swapping their reads would still
  // compile but fill the wrong lists.
  body.laser_cones = VEY_TRY(r.list<ConeMount>());
  body.launch_cells = VEY_TRY(r.option<LaunchCells>());
  body.turrets = VEY_TRY(r.list<TurretMount>());
  body.cone_mounts = VEY_TRY(r.list<ConeMount>());
  body.engines = VEY_TRY(r.list<EngineMount>());
  return body;
}

}  // namespace vey_asset::root
