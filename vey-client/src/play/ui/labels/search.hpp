#pragma once
// The two searches that slide a label along a line in the picture until it finds free room:
// round a range ring (`round_ring`) and along a compass spoke (`along_spoke`). A place is free
// when the label's box, shifted inside the inner screen, keeps 6 points from every rectangle the
// writer has taken, and the point it labels lies in the inner screen.
//
//   if (auto found = search::round_ring(out, projection, {centre, 500.0f, false}, laid.size)) out.draw(…, found->box, …);
//
// Round a ring the search tries the base angle (0, the ring's right on screen, for a plane ring;
// π for the selected ship's rings), then 2.5° steps either way up to 72 steps, and refines the
// first fitting step against the one before it by 16 halvings: the free place nearest the base
// along the ring to within 2.5° / 2^16. Along a spoke it tries 1.05 of its length, then 0.03 less
// each time down to 0.2, and refines the same way. None when nothing fits.
#include <optional>

#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/labels/out.hpp"

namespace vey_client::play::ui::labels::search {

inline constexpr float kRingStep = 0.0436332f;  // 2.5° in radians
inline constexpr int kRingSteps = 72;
inline constexpr int kHalvings = 16;
inline constexpr float kSpokeStart = 1.05f;
inline constexpr float kSpokeStep = 0.03f;
inline constexpr float kSpokeEnd = 0.2f;

// A ring in the horizontal plane round `centre`; `own` for the rings of the selected ship.
struct Ring {
  vey_shader_common::GridPos centre;
  float radius_m;
  bool own;
};

// A spoke from `centre` along the horizontal unit `direction`, `length_m` long.
struct Spoke {
  vey_shader_common::GridPos centre;
  vey_shader_common::vec3 direction;
  float length_m;
};

// The free box found, and the angle (radians) or spoke fraction that gave it.
struct Found {
  Rect box;
  float at;
};

[[nodiscard]] std::optional<Found> round_ring(const Out& out, const camera::Projection& projection, const Ring& ring,
                                              Vec2 size);
[[nodiscard]] std::optional<Found> along_spoke(const Out& out, const camera::Projection& projection,
                                               const Spoke& spoke, Vec2 size);

}  // namespace vey_client::play::ui::labels::search
