#pragma once
// A ship's body (file kind "body", no sections, root only): its bounding ellipsoid, the cones of
// its lasers, the cells it launches missiles from, its turrets, a second list of cone mounts and
// its engines, in metres in the ship's frame with x along its length.
//
//   auto body = BodyFile::decode(bytes);
//   float length = body->length_m();
//   auto launched = body->cell_launch(record, i);   // CellLaunch, or NoCells / OutOfRange
//   auto first = launched->launch(segment_start, segment, flight, budget);
//
// Every rule is checked while the root is read: a value that breaks one is a `Refused` root fault.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "protocol/src/asset_name.hpp"
#include "protocol/src/codec/bit_reader.hpp"
#include "protocol/src/records.hpp"
#include "shader-common/src/missile.hpp"
#include "vey-asset/src/error.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/root.hpp"

namespace vey_asset::body {

using vey_shader_common::vec3;
using vey_shader_common::vec4;

// The bounding ellipsoid's semi-axes along x, y and z, each finite and above zero.
struct Ellipsoid {
  float x;
  float y;
  float z;
  [[nodiscard]] vec3 semi_axes() const { return vec3(x, y, z); }
  bool operator==(const Ellipsoid&) const = default;
};

// Where a part sits: a finite position and a rotation whose squared length is within 0.0002 of 1
// (kept as read).
struct MountFrame {
  vec3 position;
  vec4 rotation;
  bool operator==(const MountFrame&) const = default;
};

// A cone in which weapons fire: `half_angle` in radians, 0 to π.
struct ConeMount {
  MountFrame frame;
  float half_angle;
  bool operator==(const ConeMount&) const = default;
};

// A turret: it turns by up to `half_turn` (0 to π) and tilts from `low` to `high` (each within
// ±π/2, low ≤ high); `model` names its mesh.
struct TurretMount {
  MountFrame frame;
  float half_turn;
  float low;
  float high;
  vey_protocol::AssetName model;
  bool operator==(const TurretMount&) const = default;
};

// The cells missiles leave from (1 to 65535), and the mesh of those missiles.
struct LaunchCells {
  std::vector<MountFrame> cells;
  vey_protocol::AssetName model;
  bool operator==(const LaunchCells&) const = default;
};

// An engine: `size` finite and above zero.
struct EngineMount {
  MountFrame frame;
  float size;
  bool operator==(const EngineMount&) const = default;
};

// The points within `radius` of the segment from (−half_length, 0, 0) to (half_length, 0, 0).
struct Capsule {
  float half_length;
  float radius;

  // The distance from a point (metres, ship's frame) to the segment, less `radius`: negative
  // inside, zero on the surface.
  [[nodiscard]] float signed_m(vec3 point) const;
  bool operator==(const Capsule&) const = default;
};

// One missile's launch from a cell.
struct CellLaunch {
  vey_protocol::Tick tick;                    // the missile's launch tick
  vey_shader_common::LaunchCell cell;         // built from the cell's frame
  std::uint64_t missile;                      // the missile's identifier
  vec3 semi_axes;                             // the body's ellipsoid
  vey_protocol::Launch::Wrapped direction;    // as the launch record gives it

  // The missile's first flight state through the shared guidance, with the launcher's motion
  // segment (starting at `segment_start`), its class's missile flight and the fuel budget.
  // Nothing when the launcher cannot be evaluated at the tick, or when a tick does not fit the
  // guidance's 32-bit ticks.
  [[nodiscard]] std::optional<std::pair<vey_shader_common::MissileState, vey_shader_common::LaunchState>>
  launch(vey_protocol::Tick segment_start, const vey_shader_common::MotionSegment& segment,
         const vey_shader_common::MissileFlight& flight, float budget) const;
};

// Why `cell_launch` gave no launch.
enum class NoLaunch : std::uint8_t {
  NoCells,     // the body has no launch cells
  OutOfRange,  // the index is past the launch's missiles, or the identifier or tick overflows
};

struct BodyFile {
  static constexpr file::FileKind kKind = file::FileKind::Body;

  Ellipsoid ellipsoid;
  std::vector<ConeMount> laser_cones;
  std::optional<LaunchCells> launch_cells;
  std::vector<TurretMount> turrets;
  std::vector<ConeMount> cone_mounts;
  std::vector<EngineMount> engines;

  // Root-only: kind body, zero sections, the root consumed exactly.
  [[nodiscard]] static std::expected<BodyFile, error::DecodeError> decode(
      std::span<const std::uint8_t> bytes);

  // Twice the x semi-axis.
  [[nodiscard]] float length_m() const { return 2.0f * ellipsoid.x; }
  // radius = the larger of the y and z semi-axes; half_length = x less radius, never negative.
  [[nodiscard]] Capsule capsule() const;
  // Missile `index` (from 0) of `launch`: volleys walk through the cells in order from the
  // launch's first cell and wrap round.
  [[nodiscard]] std::expected<CellLaunch, NoLaunch> cell_launch(const vey_protocol::Launch& launch,
                                                                std::uint32_t index) const;

  bool operator==(const BodyFile&) const = default;
};

}  // namespace vey_asset::body

namespace vey_asset::root {
template <>
struct Codec<body::MountFrame> {
  static Result<body::MountFrame> read(Reader& r);
};
template <>
struct Codec<body::ConeMount> {
  static Result<body::ConeMount> read(Reader& r);
};
template <>
struct Codec<body::TurretMount> {
  static Result<body::TurretMount> read(Reader& r);
};
template <>
struct Codec<body::LaunchCells> {
  static Result<body::LaunchCells> read(Reader& r);
};
template <>
struct Codec<body::EngineMount> {
  static Result<body::EngineMount> read(Reader& r);
};
template <>
struct Codec<body::BodyFile> {
  static Result<body::BodyFile> read(Reader& r);
};
}  // namespace vey_asset::root
