#pragma once
// The client's handle on an open scene, as far as the renderer reads it: the row counts, the
// instance counts by kind, the per-class laser figures and the rows waiting to be uploaded. The
// scene's tables and its apply step fill it; the renderer borrows it for one frame at a time.
//
//   scene.pending.ships[row] = ship_row;   // a changed row waits here until the cull pass can take it
//   renderer.upload(context, encoder, kernels, plan);   // takes the rows only once the kernels exist
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "shader-common/src/view.hpp"

namespace vey_render::scene {

using KindId = std::uint32_t;

// A placed object's GPU row (48 bytes): position, KindId + 1 (0 none), rotation, scale, zeros.
struct PlacedRow {
  vey_shader_common::GridPos position{};
  std::uint32_t kind_word = 0;
  std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};
  float scale = 1.0f;
  std::array<std::uint32_t, 3> reserved{};
};
static_assert(sizeof(PlacedRow) == 48);

// Rows changed since the cull pass last took them, by row index; a later change of a row replaces
// the earlier one.
struct PendingRows {
  std::map<std::uint32_t, vey_shader_common::ShipRow> ships;
  std::map<std::uint32_t, PlacedRow> placed;
  [[nodiscard]] bool empty() const { return ships.empty() && placed.empty(); }
  // Takes back the rows an upload left in `left`; a row changed since keeps its newer value.
  void give_back(PendingRows& left) {
    ships.merge(left.ships);
    placed.merge(left.placed);
  }
};

// How many instances of a kind a scene holds.
struct InstanceCount {
  KindId kind = 0;
  std::uint32_t count = 0;
  friend bool operator==(const InstanceCount&, const InstanceCount&) = default;
};

// FIXME: the scene tables fill these figures from their rows and the missile mirror; until then
// the handle carries them as plain data.
class SceneHandle {
 public:
  std::uint64_t ship_rows = 0;
  std::uint64_t placed_rows = 0;
  std::uint64_t missile_rows = 0;
  std::uint64_t firing_rows = 0;
  std::vector<InstanceCount> instances;          // the scene's ships and placed objects
  std::vector<InstanceCount> missile_instances;  // the missile mirror's, chained after them
  std::array<float, 16> lasers{};                // per class id; 0 for a class without a laser
  std::vector<KindId> rock_kinds;                // by the field's rock index
  PendingRows pending;
};

}  // namespace vey_render::scene
