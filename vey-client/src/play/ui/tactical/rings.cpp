/*
 * Works out the radii of the range rings. plane_rings measures the eye's distance to the centre,
 * has plane_step round it to a step and fills the set with multiples of that step; ring_set then
 * appends the ship's own ranges.
 */
#include "vey-client/src/play/ui/tactical/rings.hpp"

#include <cmath>

namespace vey_client::play::ui::tactical {

std::optional<float> plane_step(float distance_m) {
  const float d = 0.22f * distance_m;
  // Written as a negation so that NaN is refused along with zero and negatives.
  if (!(d > 0.0f) || !std::isfinite(d)) return std::nullopt;
  // In double, where the powers of ten and the float's exact value compare without new rounding.
  const double exact = d;
  double s = std::pow(10.0, std::floor(std::log10(exact)));
  // The logarithm can round across a whole number near a power of ten; these two corrections
  // restore s <= exact < 10 s.
  if (s > exact) s /= 10.0;
  if (s * 10.0 <= exact) s *= 10.0;
  double step = s;
  // The larger multiple is tested last and wins. A distance of 1000 gives 220, so s is 100 and the
  // step 200; 3000 gives 660 and the step 500.
  if (2.0 * s <= exact) step = 2.0 * s;
  if (5.0 * s <= exact) step = 5.0 * s;
  return static_cast<float>(step);
}

void append_own_ranges(std::vector<Ring>& rings, const vey_protocol::ShipClass& ship_class, std::optional<float> reach_m) {
  rings.push_back({ship_class.radar_range_m.get(), RingOf::Radar});
  if (ship_class.laser) rings.push_back({ship_class.laser->range_m.get(), RingOf::Lasers});
  if (reach_m) rings.push_back({*reach_m, RingOf::Missiles});
  if (ship_class.point_defence) rings.push_back({ship_class.point_defence->range_m.get(), RingOf::Pd});
}

std::vector<Ring> own_ranges(const vey_protocol::ShipClass& ship_class, std::optional<float> reach_m) {
  std::vector<Ring> rings;
  append_own_ranges(rings, ship_class, reach_m);
  return rings;
}

RingSet ring_set(bool range_rings, vey_shader_common::GridPos centre, PlaneCentre kind, vey_shader_common::GridPos eye,
                 vey_shader_common::vec3 eye_offset, const std::optional<std::vector<Ring>>& own) {
  RingSet set;
  plane_rings(set, range_rings, centre, kind, eye, eye_offset);
  if (range_rings && own) set.rings.insert(set.rings.end(), own->begin(), own->end());
  return set;
}

void plane_rings(RingSet& set, bool range_rings, vey_shader_common::GridPos centre, PlaneCentre kind,
                 vey_shader_common::GridPos eye, vey_shader_common::vec3 eye_offset) {
  set.centre = centre;
  set.kind = kind;
  // Cleared before the early return, so a reused set keeps no rings from an earlier frame.
  set.step.reset();
  set.rings.clear();
  if (!range_rings) return;
  const auto axis = [](std::int32_t to, std::int32_t from, float offset) {
    // Subtracts in 64 bits, as the difference of two 32-bit coordinates can overflow; 1280 units
    // apart is 10 m before the offset.
    return static_cast<float>(static_cast<std::int64_t>(to) - from) * (1.0f / 128.0f) - offset;
  };
  const float x = axis(centre.x, eye.x, eye_offset.x);
  const float y = axis(centre.y, eye.y, eye_offset.y);
  const float z = axis(centre.z, eye.z, eye_offset.z);
  set.step = plane_step(std::sqrt(x * x + y * y + z * z));
  if (set.step) {
    for (int k = 1; k <= kPlaneRings; ++k) set.rings.push_back({static_cast<float>(k) * *set.step, RingOf::Plane});
  }
}

}  // namespace vey_client::play::ui::tactical
