/*
 * Turns the nearest objects and the orbit distance into a ClipFrame. resolve looks each object up
 * in the scene, of passes the results to at, and at scales the bands, computes each object's place
 * in them and gathers the kinds through cap_kinds.
 */
#include "vey-render/src/view/clip.hpp"

#include <algorithm>
#include <cmath>

namespace vey_render::view {

std::optional<Resolved> resolve(const NearObject& object, const ClipScene& scene) {
  if (object.kind == NearKind::Ship) {
    const auto row = scene.ship_row(object.ship);
    if (!row || *row >= scene.ship_rows()) return std::nullopt;
    const auto kind = scene.ship_kind(*row);
    if (!kind) return std::nullopt;
    return Resolved{*row, *kind, object.distance_m};
  }
  const auto kind = scene.placed_kind(object.rock);
  if (!kind) return std::nullopt;
  std::uint32_t row = 0;
  // Rocks are numbered after the ships: with 100 ship rows, rock 5 is row 105. A sum past 32 bits
  // would wrap onto another row, so it counts as not found.
  if (__builtin_add_overflow(scene.ship_rows(), object.rock, &row)) return std::nullopt;
  return Resolved{row, *kind, object.distance_m};
}

std::vector<KindId> cap_kinds(std::span<const std::optional<Resolved>> objects, const MountGroups& groups) {
  std::vector<KindId> kinds;
  for (const auto& o : objects) {
    if (!o) continue;
    kinds.push_back(o->kind);
    const auto mounted = groups.groups_of(o->kind);
    kinds.insert(kinds.end(), mounted.begin(), mounted.end());
  }
  // unique drops only neighbouring duplicates, so the sort must come first.
  std::sort(kinds.begin(), kinds.end());
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
  return kinds;
}

ClipFrame ClipFrame::of(const std::array<float, 6>& clip, std::uint32_t orbiting, float distance_m,
                        const NearObjects& near, const ClipScene& scene, const MountGroups& groups) {
  std::array<std::optional<Resolved>, 2> objects;
  if (near.first) objects[0] = resolve(*near.first, scene);
  if (near.second) objects[1] = resolve(*near.second, scene);
  return at(clip, orbiting, distance_m, objects, groups);
}

ClipFrame ClipFrame::at(const std::array<float, 6>& clip, std::uint32_t orbiting, float distance_m,
                        const std::array<std::optional<Resolved>, 2>& objects, const MountGroups& groups) {
  // Written as !(d > 0) so that NaN is turned away too.
  if (orbiting != 1 || !(distance_m > 0.0f) || std::isinf(distance_m)) return ClipFrame{};
  const float s = distance_m;
  const float a0 = clip[0] * s;
  const float a1 = clip[1] * s;
  const float b0 = clip[4] * s;
  const float b1 = clip[3] * s;
  const auto words = [&](const std::optional<Resolved>& o) {
    if (!o) return kNoNear;
    const float t = o->distance_m;
    // The first share rises with distance and the second falls. With s = 100, c0 = 0.1, c1 = 0.3,
    // c4 = 0.2 and c3 = 0.6, an object at 25 gets (25 - 10) / 20 = 0.75 and (60 - 25) / 40 =
    // 0.875.
    return vey_shader_common::NearWords::make(o->row, (t - a0) / (a1 - a0), (b1 - t) / (b1 - b0));
  };
  ClipFrame frame;
  frame.kinds = cap_kinds(objects, groups);
  frame.near_a = words(objects[0]);
  frame.near_b = words(objects[1]);
  frame.near_m = a1;
  frame.inverse_span = 1.0f / (a1 - a0);
  frame.clip_2 = clip[2];
  frame.clip_5 = clip[5];
  return frame;
}

}  // namespace vey_render::view
