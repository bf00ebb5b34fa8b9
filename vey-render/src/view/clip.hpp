#pragma once
// The per-view clip frame: the (at most two) objects nearest the eye, resolved to scene rows, with
// the bands over which the cull, mesh and view-uniform code fade them out of the way of the camera.
//
//   const ClipFrame frame = ClipFrame::of(tuning_clip, pose.orbiting, pose.distance, near, scene, kinds);
//   frame.near_a.first        // the nearest object's row, or 2^32 − 1 when there is none
//
// The clip block c0..c5: band A runs from c0·s to c1·s, band B from c4·s to c3·s, s the orbit
// distance; c2 and c5 pass through unscaled. Nothing here fails: an object that can't be resolved
// is absent, and a camera that is not orbiting at a positive finite distance gets an empty frame.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shader-common/src/view.hpp"
#include "vey-render/src/view/near.hpp"

namespace vey_render::view {

using KindId = std::uint32_t;

// What the clip frame reads of an open scene.
class ClipScene {
 public:
  virtual ~ClipScene() = default;
  [[nodiscard]] virtual std::uint32_t ship_rows() const = 0;
  // The ship's row, from the scene's map of ship ids; none when it has none.
  [[nodiscard]] virtual std::optional<std::uint32_t> ship_row(std::uint64_t ship) const = 0;
  // The model kind of a ship row; none when the row holds no model.
  [[nodiscard]] virtual std::optional<KindId> ship_kind(std::uint32_t row) const = 0;
  // The model kind of the placed row at `index`; none past the placed rows or without a model.
  [[nodiscard]] virtual std::optional<KindId> placed_kind(std::uint32_t index) const = 0;
};

// The kinds of a kind's mount groups, from the installed kind tables.
class MountGroups {
 public:
  virtual ~MountGroups() = default;
  [[nodiscard]] virtual std::vector<KindId> groups_of(KindId kind) const = 0;
};

// A near object found in the scene.
struct Resolved {
  std::uint32_t row = 0;  // the ship's row, or the ship-row count plus the rock's placed index
  KindId kind = 0;
  float distance_m = 0.0f;
  friend bool operator==(const Resolved&, const Resolved&) = default;
};

inline constexpr vey_shader_common::NearWords kNoNear{0xFFFFFFFFu, 0};

// A near object's row and kind in the scene, or none when it can't be found.
[[nodiscard]] std::optional<Resolved> resolve(const NearObject& object, const ClipScene& scene);

// Each object's kind followed by its mount groups' kinds, sorted ascending without duplicates.
[[nodiscard]] std::vector<KindId> cap_kinds(std::span<const std::optional<Resolved>> objects, const MountGroups& groups);

struct ClipFrame {
  std::vector<KindId> kinds;
  vey_shader_common::NearWords near_a = kNoNear;
  vey_shader_common::NearWords near_b = kNoNear;
  float near_m = 0.0f;        // the end of band A
  float inverse_span = 0.0f;  // 1 / the length of band A
  float clip_2 = 0.0f;
  float clip_5 = 0.0f;

  [[nodiscard]] static ClipFrame of(const std::array<float, 6>& clip, std::uint32_t orbiting, float distance_m,
                                    const NearObjects& near, const ClipScene& scene, const MountGroups& groups);
  // The frame of objects already resolved.
  [[nodiscard]] static ClipFrame at(const std::array<float, 6>& clip, std::uint32_t orbiting, float distance_m,
                                    const std::array<std::optional<Resolved>, 2>& objects, const MountGroups& groups);
};

}  // namespace vey_render::view
