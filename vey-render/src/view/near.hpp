#pragma once
// The two objects nearest the camera, which the clip frame cuts when they come between the camera
// and what it looks at. The picture lists the candidates; `NearObjects::nearest` measures them
// from the eye at the render time and keeps the two smallest signed distances.
//
//   const NearObjects near = NearObjects::nearest(candidates, sources, {eye, time, reach_m, field});
//   if (near.first) …   // nearest first; `second` only when there is a first
//
// Candidates that can't be measured (no rock shape, no moving row, a distance that is not a
// number) are skipped; nothing here fails.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "protocol/src/asset_name.hpp"
#include "protocol/src/ids.hpp"
#include "shader-common/src/view.hpp"
#include "vey-asset/src/body.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_render::view {

using vey_shader_common::GridPos;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

enum class NearKind : std::uint32_t { Rock = 0, Ship = 1 };

struct NearObject {
  NearKind kind;
  std::uint32_t rock;  // the rock's index among the field's placements; 0 for ships
  std::uint64_t ship;  // the ship's id; 0 for rocks
  float distance_m;    // signed distance from the eye to the surface, negative inside
  friend bool operator==(const NearObject&, const NearObject&) = default;
};

// A rock placement of the field with its bounding sphere.
struct NearRock {
  std::size_t placement;
  GridPos centre;
  float radius_m;
};
// A ship in the picture with a motion, and its class's capsule.
struct NearShip {
  vey_protocol::ShipId ship;
  vey_asset::body::Capsule capsule;
};
using NearCandidate = std::variant<NearRock, NearShip>;

// What the measuring reads besides the candidates: the render scene's ship rows and the loaded
// rock shapes. The render scene and the asset tables implement it.
class NearSources {
 public:
  virtual ~NearSources() = default;
  // The ship's row while it is moving; none otherwise.
  [[nodiscard]] virtual std::optional<vey_shader_common::ShipRow> ship_row(vey_protocol::ShipId ship) const = 0;
  // The signed distance in metres from the eye to the named rock shape at the placement; none when
  // no shape of that name is loaded or the shape gives none.
  [[nodiscard]] virtual std::optional<float> rock_signed_m(const vey_protocol::AssetName& shape,
                                                           const vey_asset::field::RockPlacement& placement,
                                                           GridPos eye) const = 0;
};

// Where the candidates are measured from.
struct NearFrom {
  GridPos eye;
  RenderTime time;
  float reach_m;  // orbit distance × the clip block's larger reach figure
  const vey_asset::field::FieldLayout* field;  // the rock placements and names; none: no rock is measured
};

struct NearObjects {
  std::optional<NearObject> first;   // the nearest
  std::optional<NearObject> second;  // the next nearest

  // Rocks are measured only when their sphere comes within the reach of the eye; ships only when
  // their centre does, and kept only when their capsule does. Equal distances keep the candidate
  // met first; a distance that is not a number is never kept.
  [[nodiscard]] static NearObjects nearest(std::span<const NearCandidate> candidates, const NearSources& sources,
                                           const NearFrom& from);
  // Offers one measured object: it takes the first or the second place when strictly nearer.
  void offer(const NearObject& object);

  friend bool operator==(const NearObjects&, const NearObjects&) = default;
};

}  // namespace vey_render::view
