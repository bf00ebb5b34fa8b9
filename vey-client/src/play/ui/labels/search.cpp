/*
 * Finds room for a label by trying points along a ring or a spoke. Each search wraps one
 * parameter, an angle or a fraction, in a `fit` closure that projects the point, builds a box by
 * it and passes that through `settled`. The first stepped value that fits goes to `refined` with
 * the neighbouring value that failed. `out` is only read, so the caller must draw the found box
 * for the next search to avoid it.
 */
#include "vey-client/src/play/ui/labels/search.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/screen_mark.hpp"

namespace vey_client::play::ui::labels::search {

namespace {

using vey_shader_common::GridPos;
using vey_shader_common::vec2;
using vey_shader_common::vec3;

// The screen point of `centre` moved by `metres`; none off the grid or behind the near plane.
std::optional<vec2> moved_on_screen(const vey_shader_common::View& view, GridPos centre, vec3 metres) {
  const auto moved = centre.moved(metres);
  if (!moved) return std::nullopt;
  return screen_point(view, camera::offset_m(view.origin, *moved));
}

bool inside(const Rect& rect, vec2 p) { return rect.min.x <= p.x && p.x <= rect.max.x && rect.min.y <= p.y && p.y <= rect.max.y; }

// The box shifted inside the inner screen, when it is then free.
std::optional<Rect> settled(const Out& out, const Rect& box, Blocker& blocker) {
  const Rect shifted = shifted_inside(box, out.inner());
  if (!blocker.free(shifted, out.taken)) return std::nullopt;
  return shifted;
}

// Refines a fitting value `a` against a failing `b` by halving, the midpoints taken in double
// precision and kept as floats; the box of the last fitting value.
template <class Fit>
Found refined(float a, float b, Rect box, const Fit& fit) {
  // `a` stays a value that fitted and `box` the box it gave, so there is a result even when every
  // midpoint fails.
  for (int i = 0; i < kHalvings; ++i) {
    const float m = static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) / 2.0);
    if (const auto found = fit(m)) {
      a = m;
      box = *found;
    } else {
      b = m;
    }
  }
  return Found{box, a};
}

}  // namespace

std::optional<Found> round_ring(const Out& out, const camera::Projection& projection, const Ring& ring, Vec2 size) {
  // The camera's right and forward directions flattened onto the horizontal plane.
  const vey_shader_common::vec4 q = projection.pose.rotation;
  // These are the z and x parts of the camera's rotated x axis, for a unit quaternion. The
  // identity gives a = 1 and b = 0, so u is +x and v is -z.
  const float b_raw = 2.0f * (q.x * q.z - q.w * q.y);
  const float a_raw = q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z;
  const float norm = std::sqrt(a_raw * a_raw + b_raw * b_raw);
  // The norm is zero when the camera's right axis is vertical, which leaves no direction to
  // measure angles from; the negated test also catches NaN.
  if (!(norm > 0.0f) || !std::isfinite(norm)) return std::nullopt;
  const float a = a_raw / norm;
  const float b = b_raw / norm;
  const vec3 u(a, 0.0f, b);
  const vec3 v(b, 0.0f, -a);
  const Rect inner = out.inner();
  const auto centre_at = screen_point(projection.view, camera::offset_m(projection.view.origin, ring.centre));
  Blocker blocker;

  const auto fit = [&](float theta) -> std::optional<Rect> {
    const float c = std::cos(theta) * ring.radius_m;
    const float s = std::sin(theta) * ring.radius_m;
    const auto p = moved_on_screen(projection.view, ring.centre, vec3(c * u.x + s * v.x, 0.0f, c * u.z + s * v.z));
    if (!p || !inside(inner, *p)) return std::nullopt;
    // The box goes on the side away from the centre, or by `own` when the centre has no screen
    // point. With p.x 100 and width 30, left gives 66 to 96 and right 104 to 134.
    const bool left = centre_at ? p->x < centre_at->x : ring.own;
    const float min_x = left ? p->x - kScreenMargin - size.x : p->x + kScreenMargin;
    return settled(out, Rect{{min_x, p->y + 1.0f - size.y}, {min_x + size.x, p->y + 1.0f}}, blocker);
  };

  const float base = ring.own ? 3.14159265f : 0.0f;
  if (const auto box = fit(base)) return Found{*box, base};
  // 72 steps of 2.5° reach 180° on both sides, so the whole ring is covered; the plus side wins a
  // tie.
  for (int k = 1; k <= kRingSteps; ++k) {
    for (const float sign : {1.0f, -1.0f}) {
      const float theta = base + sign * static_cast<float>(k) * kRingStep;
      if (const auto box = fit(theta)) {
        // The step before on this side has already failed (for k = 1 it is the base), which gives
        // `refined` its failing end.
        return refined(theta, base + sign * static_cast<float>(k - 1) * kRingStep, *box, fit);
      }
    }
  }
  return std::nullopt;
}

std::optional<Found> along_spoke(const Out& out, const camera::Projection& projection, const Spoke& spoke, Vec2 size) {
  const Rect inner = out.inner();
  Blocker blocker;
  const auto fit = [&](float f) -> std::optional<Rect> {
    const float along = f * spoke.length_m;
    const auto p = moved_on_screen(projection.view, spoke.centre,
                                   vec3(along * spoke.direction.x, along * spoke.direction.y, along * spoke.direction.z));
    if (!p || !inside(inner, *p)) return std::nullopt;
    return settled(out, Rect{{p->x - size.x / 2.0f, p->y + 3.0f - size.y}, {p->x + size.x / 2.0f, p->y + 3.0f}},
                   blocker);
  };
  if (const auto box = fit(kSpokeStart)) return Found{*box, kSpokeStart};
  float failed = kSpokeStart;
  for (int k = 1;; ++k) {
    // Computed from k each time, so rounding does not add up. The last try is k = 28 at 0.21; k =
    // 29 gives 0.18 and ends the search.
    const float f = kSpokeStart - kSpokeStep * static_cast<float>(k);
    if (f < kSpokeEnd) return std::nullopt;
    if (const auto box = fit(f)) return refined(f, failed, *box, fit);
    failed = f;
  }
}

}  // namespace vey_client::play::ui::labels::search
