#pragma once
// A field layout (file kind "field", no sections, root only): the box-shaped play area centred on
// the origin, one side per team with its station and its spawn layers, and the rocks placed in it.
// Positions are grid positions (steps of 1/128 m), distances metres, time ticks (20 a second).
//
//   auto field = FieldLayout::decode(bytes);
//   for (const auto& [place, pose] : field->spawns()) …
//   if (!field->play_area.holds(ship)) { auto back = field->play_area.way_in(ship); … }
//
// Values are checked as they are read (`Refused` root faults); the whole layout is checked after
// (`RockKind`, `SpawnNearEdge` at Checks).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "protocol/src/asset_name.hpp"
#include "protocol/src/codec/bit_reader.hpp"
#include "protocol/src/teams.hpp"
#include "shader-common/src/units.hpp"
#include "vey-asset/src/error.hpp"
#include "vey-asset/src/field_spawn.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/root.hpp"

namespace vey_asset::field {

using vey_shader_common::GridPos;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

// How deep inside the play area every spawn place must lie, in metres.
inline constexpr float kSpawnDepthM = 7500.0f;

// The play area's half-extents along x, y and z, each finite and above zero.
struct PlayArea {
  float x;
  float y;
  float z;

  // Inside the box or on its boundary, each coordinate taken in metres as a 32-bit float.
  [[nodiscard]] bool holds(GridPos position) const;
  // The offset in metres from the position to the nearest point of the box (zero inside).
  [[nodiscard]] vec3 way_in(GridPos position) const;
  // min over the axes of (half-extent − |coordinate in metres|): negative outside.
  [[nodiscard]] float depth_m(GridPos position) const;
  bool operator==(const PlayArea&) const = default;
};

// A place and an orientation: coordinates within ±(2^30 − 1) steps, a rotation whose squared
// length is within 0.0002 of 1 (kept as read).
struct Pose {
  GridPos position;
  vec4 rotation;
  bool operator==(const Pose&) const = default;
};

// A team's side: its station, then its spawn layers.
struct FieldSide {
  Pose station;
  std::vector<std::vector<Pose>> spawns;
  bool operator==(const FieldSide&) const = default;
};

// A rock: `kind` indexes the field's rock kinds; `scale` (finite, above zero) multiplies its size.
struct RockPlacement {
  std::uint16_t kind;
  Pose pose;
  float scale;
  bool operator==(const RockPlacement&) const = default;
};

struct FieldLayout {
  static constexpr file::FileKind kKind = file::FileKind::Field;

  PlayArea play_area;
  vey_protocol::PerTeam<FieldSide> sides;
  std::vector<vey_protocol::AssetName> rock_kinds;
  std::vector<RockPlacement> rocks;

  // Reads the container (no sections), the root (consumed exactly), then runs `make`.
  [[nodiscard]] static std::expected<FieldLayout, error::DecodeError> decode(
      std::span<const std::uint8_t> bytes);
  // The layout checks: every rock names a known kind, then every spawn place lies at least
  // `kSpawnDepthM` inside the play area; the first failure is reported at Checks.
  [[nodiscard]] static std::expected<FieldLayout, error::DecodeError> make(
      PlayArea play_area, vey_protocol::PerTeam<FieldSide> sides,
      std::vector<vey_protocol::AssetName> rock_kinds, std::vector<RockPlacement> rocks);

  // Every spawn place with its pose: Alpha's station, Alpha's spawns layer by layer, then Bravo's.
  [[nodiscard]] std::vector<std::pair<FieldSpawn, Pose>> spawns() const;

  bool operator==(const FieldLayout&) const = default;
};

// The ticks of grace a ship outside the play area has before edge damage (10 s: 200).
[[nodiscard]] std::uint32_t edge_grace_ticks();
// The tick from which a ship that left the play area at `left` takes edge damage; nothing when
// the sum overflows.
[[nodiscard]] std::optional<vey_protocol::Tick> edge_damage_from(vey_protocol::Tick left);

}  // namespace vey_asset::field

namespace vey_asset::root {
template <>
struct Codec<field::PlayArea> {
  static Result<field::PlayArea> read(Reader& r);
};
template <>
struct Codec<field::Pose> {
  static Result<field::Pose> read(Reader& r);
};
template <>
struct Codec<field::FieldSide> {
  static Result<field::FieldSide> read(Reader& r);
};
template <>
struct Codec<field::RockPlacement> {
  static Result<field::RockPlacement> read(Reader& r);
};
}  // namespace vey_asset::root
