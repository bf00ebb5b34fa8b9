/*
 * Turns the bytes of a field file into a checked layout, and answers where a position lies
 * relative to the play area and when edge damage begins. Decoding splits the container, then the
 * root codecs consume values in file order, each refusing a bad value as soon as it is read. Rules
 * that span several values, such as a rock's kind index or a spawn's distance from the edge, wait
 * for `make`, which sees the whole layout. The spawn check there walks the same list that callers
 * get from `spawns`.
 */
#include "vey-asset/src/field.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vey-asset/src/file.hpp"
#include "vey-asset/src/finite.hpp"
#include "vey-asset/src/root_values.hpp"

namespace vey_asset::field {
namespace {

using vey_protocol::Team;

// The conversion to float is exact up to 2^24 steps and rounds beyond that. With steps of 1/128 m,
// 960000 steps give 7500 m.
float metres(int steps) { return static_cast<float>(steps) * vey_shader_common::kMetresPerGridStep; }

// Saturates instead of wrapping, so a huge index is never reported as a small one.
std::uint32_t capped(std::size_t n) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// The root record as it lies in the file.
struct FieldRoot {
  PlayArea play_area;
  FieldSide alpha;
  FieldSide bravo;
  std::vector<vey_protocol::AssetName> rock_kinds;
  std::vector<RockPlacement> rocks;
};

error::DecodeError at_checks(error::DecodeFault fault) {
  return {.kind = file::FileKind::Field, .at = error::at::Checks{}, .fault = std::move(fault)};
}

}  // namespace
}  // namespace vey_asset::field

// The root records are read before the readers that use them are defined.
namespace vey_asset::root {

using namespace field;

template <>
struct Codec<FieldRoot> {
  static Result<FieldRoot> read(Reader& r) {
    FieldRoot root{};
    // Each read advances the reader, so the order of these statements is the file format.
    root.play_area = VEY_TRY(r.read<PlayArea>());
    root.alpha = VEY_TRY(r.read<FieldSide>());
    root.bravo = VEY_TRY(r.read<FieldSide>());
    root.rock_kinds = VEY_TRY(r.list<vey_protocol::AssetName>());
    root.rocks = VEY_TRY(r.list<RockPlacement>());
    return root;
  }
};

Result<PlayArea> Codec<PlayArea>::read(Reader& r) {
  const vec3 half = VEY_TRY(r.read<vec3>());
  // Positive extents also keep the bounds that `way_in` hands to `std::clamp` in order, as it
  // requires low not above high.
  if (!above_zero(half.x) || !above_zero(half.y) || !above_zero(half.z)) {
    return std::unexpected(RootFault::Refused);
  }
  return PlayArea{.x = half.x, .y = half.y, .z = half.z};
}

Result<Pose> Codec<Pose>::read(Reader& r) {
  int steps[3];
  for (int& step : steps) {
    step = VEY_TRY(r.i32());
    if (step < -vey_shader_common::kGridLimit || step > vey_shader_common::kGridLimit) {
      return std::unexpected(RootFault::Refused);
    }
  }
  const vec4 rotation = VEY_TRY(r.read<vec4>());
  if (!near_unit(rotation)) return std::unexpected(RootFault::Refused);
  return Pose{.position = GridPos{steps[0], steps[1], steps[2]}, .rotation = rotation};
}

Result<FieldSide> Codec<FieldSide>::read(Reader& r) {
  const Pose station = VEY_TRY(r.read<Pose>());
  // Neither the list of layers nor a layer has to hold anything; empty ones are accepted.
  auto spawns = VEY_TRY(r.list<std::vector<Pose>>());
  return FieldSide{.station = station, .spawns = std::move(spawns)};
}

Result<RockPlacement> Codec<RockPlacement>::read(Reader& r) {
  // The index can't be checked here, because the list of kinds belongs to the enclosing root;
  // `make` compares the two.
  const std::uint16_t kind = VEY_TRY(r.u16());
  const Pose pose = VEY_TRY(r.read<Pose>());
  const float scale = VEY_TRY(r.f32());
  if (!above_zero(scale)) return std::unexpected(RootFault::Refused);
  return RockPlacement{.kind = kind, .pose = pose, .scale = scale};
}

}  // namespace vey_asset::root

namespace vey_asset::field {

bool PlayArea::holds(GridPos p) const {
  return std::fabs(metres(p.x)) <= x && std::fabs(metres(p.y)) <= y && std::fabs(metres(p.z)) <= z;
}

// Each axis is clamped on its own. With x = 10000 and a position at 10250 m, the x offset is 10000
// - 10250 = -250.
vec3 PlayArea::way_in(GridPos p) const {
  const float mx = metres(p.x);
  const float my = metres(p.y);
  const float mz = metres(p.z);
  return vec3(std::clamp(mx, -x, x) - mx, std::clamp(my, -y, y) - my, std::clamp(mz, -z, z) - mz);
}

// The nearest face decides: half-extents 10000, 9000, 8000 at (1000, -3000, 0) m leave 9000, 6000
// and 8000, so 6000. Outside, this is the largest overshoot on one axis, not the straight-line
// distance.
float PlayArea::depth_m(GridPos p) const {
  return std::min({x - std::fabs(metres(p.x)), y - std::fabs(metres(p.y)), z - std::fabs(metres(p.z))});
}

std::expected<FieldLayout, error::DecodeError> FieldLayout::decode(std::span<const std::uint8_t> bytes) {
  const file::Parts parts = VEY_TRY(file::read(bytes, kKind));
  if (!parts.sections.empty()) return std::unexpected(parts.section_count(0));
  FieldRoot root = VEY_TRY(parts.root<FieldRoot>());
  return make(root.play_area, {std::move(root.alpha), std::move(root.bravo)},
              std::move(root.rock_kinds), std::move(root.rocks));
}

// Value ranges such as positive extents are the codecs' work and aren't repeated here, so a direct
// caller must supply them.
std::expected<FieldLayout, error::DecodeError> FieldLayout::make(
    PlayArea play_area, vey_protocol::PerTeam<FieldSide> sides,
    std::vector<vey_protocol::AssetName> rock_kinds, std::vector<RockPlacement> rocks) {
  for (std::size_t i = 0; i < rocks.size(); ++i) {
    // With three kinds the valid indices are 0 to 2; with none, the first rock is refused.
    if (rocks[i].kind >= rock_kinds.size()) {
      return std::unexpected(at_checks(error::fault::RockKind{.rock = capped(i), .kind = rocks[i].kind}));
    }
  }
  FieldLayout layout{.play_area = play_area,
                     .sides = std::move(sides),
                     .rock_kinds = std::move(rock_kinds),
                     .rocks = std::move(rocks)};
  // The arguments have been moved from by now, so the spawns must be read through `layout`.
  for (const auto& [place, pose] : layout.spawns()) {
    const float depth = play_area.depth_m(pose.position);
    // Written as a negation so that a NaN depth fails too. Exactly 7500 passes: a half-extent of
    // 10000 allows coordinates up to 2500 m either way.
    if (!(depth >= kSpawnDepthM)) {
      return std::unexpected(at_checks(error::fault::SpawnNearEdge{.spawn = place, .depth_m = depth}));
    }
  }
  return layout;
}

// The order decides which failure `make` reports first. Both stations are present even when a side
// has no spawns.
std::vector<std::pair<FieldSpawn, Pose>> FieldLayout::spawns() const {
  std::vector<std::pair<FieldSpawn, Pose>> out;
  for (const Team team : {Team::Alpha, Team::Bravo}) {
    const FieldSide& side = sides[team];
    out.emplace_back(spawn::Station{.team = team}, side.station);
    for (std::size_t layer = 0; layer < side.spawns.size(); ++layer) {
      for (std::size_t index = 0; index < side.spawns[layer].size(); ++index) {
        out.emplace_back(spawn::Spawn{.team = team, .layer = capped(layer), .index = capped(index)},
                         side.spawns[layer][index]);
      }
    }
  }
  return out;
}

std::uint32_t edge_grace_ticks() { return vey_shader_common::ticks_of(10.0f); }

std::optional<vey_protocol::Tick> edge_damage_from(vey_protocol::Tick left) {
  const vey_protocol::Tick grace = edge_grace_ticks();
  // Compares before adding, since the unsigned sum would wrap to an early tick. A `left` of 1000
  // gives 1200.
  if (left > std::numeric_limits<vey_protocol::Tick>::max() - grace) return std::nullopt;
  return left + grace;
}

}  // namespace vey_asset::field
