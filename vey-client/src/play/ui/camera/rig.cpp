/*
 * Keeps a true camera that input changes at once, and a lag that is added only when a pose is
 * made. The input handlers work out a new focus, distance or angle, check that its eye can be
 * placed, and hand it to `glide`, which keeps the shown pose unbroken. `step` then applies held
 * keys, following and the lag's decay in that order and builds the projection from the result. It
 * also stores the viewport size, by which drags before the next step are measured.
 */
#include "vey-client/src/play/ui/camera/rig.hpp"

#include <cmath>
#include <type_traits>
#include <variant>

namespace vey_client::play::ui::camera {

namespace {

using vey_shader_common::GridPos;
using vey_shader_common::vec3;

constexpr float kStartDistanceM = 19000.0f;
constexpr float kStartYaw = -2.6703539f;  // −153°
constexpr float kStartPitch = 0.72f;
constexpr float kStartFov = 0.8726646f;  // 50°

constexpr float kDragThresholdPx = 4.0f;
constexpr float kTurnRadPerPx = 0.006f;
constexpr float kPitchLimit = 1.53f;
constexpr float kZoomPerLine = -0.15f;
constexpr float kKeyPanSpeed = 0.9f;  // distances a second
constexpr float kFollowRate = -10.0f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kSnap = 1e-4f;
constexpr float kLeastPanDistanceM = 0.001f;

constexpr std::uint8_t kLeftButton = 0;
constexpr std::uint8_t kMiddleButton = 2;

// Clamps with fmax/fmin: a NaN bound test falls to the bound.
float rig_clamp(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

std::optional<PanKey> pan_key(keys::KeyCode key) {
  switch (key) {
    case keys::KeyCode::ArrowUp: return PanKey::ArrowUp;
    case keys::KeyCode::ArrowDown: return PanKey::ArrowDown;
    case keys::KeyCode::ArrowLeft: return PanKey::ArrowLeft;
    case keys::KeyCode::ArrowRight: return PanKey::ArrowRight;
    case keys::KeyCode::PageUp: return PanKey::PageUp;
    case keys::KeyCode::PageDown: return PanKey::PageDown;
    default: return std::nullopt;
  }
}

// The enum's order gives the bit: ArrowUp is 1 and PageDown, the sixth key, is 32, so all six fit
// one byte.
std::uint8_t key_bit(PanKey key) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(key)); }

float held(std::uint8_t keys, PanKey key) { return (keys & key_bit(key)) != 0 ? 1.0f : 0.0f; }

// Wraps into [0, size).
float wrap_into(float v, float size) {
  // `fmod` keeps the sign of `v`: −5 in a size of 100 stays −5 and becomes 95 below.
  float r = std::fmod(v, size);
  if (r < 0.0f) r += size;
  return r;
}

vey_shader_common::View rig_view(const vey_render::view::CameraPose& pose, float width, float height) {
  // A width or height that is zero, negative or NaN counts as one pixel here.
  return vey_shader_common::View::make(pose.eye, pose.rotation, 0, 0.0f, pose.fov, std::fmax(width, 1.0f),
                                       std::fmax(height, 1.0f), kNearPlaneM);
}

}  // namespace

CameraRig CameraRig::placed_at(GridPos focus) {
  CameraRig rig;
  rig.focus_ = focus;
  rig.distance_m_ = kStartDistanceM;
  rig.yaw_ = kStartYaw;
  rig.pitch_ = kStartPitch;
  rig.fov_ = kStartFov;
  return rig;
}

// The lag can carry the focus off the grid although the true focus is on it; then the true focus
// is shown.
GridPos CameraRig::shown_focus() const { return focus_.moved(lag_.focus_m).value_or(focus_); }

vey_render::view::CameraPose CameraRig::pose() const {
  const GridPos focus = shown_focus();
  const float yaw = yaw_ + lag_.yaw;
  const float pitch = pitch_ + lag_.pitch;
  // The distance lag is a logarithm, so it multiplies: a lag of ln 2 shows the camera twice as far
  // out as it truly is.
  const float distance = distance_m_ * std::exp(lag_.distance);
  const std::optional<GridPos> eye = vey_render::view::orbit_eye(focus, distance, yaw, pitch);
  // Moves test only the true camera's eye, so the lagged eye can still fail to be placed. The pose
  // then carries 0 in its first field and the focus as its eye.
  return vey_render::view::CameraPose{eye ? 1u : 0u, distance, eye.value_or(focus),
                                      vey_render::view::orbit_rotation(yaw, pitch), fov_};
}

void CameraRig::glide(GridPos focus, float distance_m, float yaw, float pitch) {
  // True value plus lag stays the same across the move, so the lags must be worked out before the
  // true fields are overwritten. A zoom from 2000 m to 1000 m adds ln 2, and 1000 × 2 is still
  // 2000 m shown.
  lag_.focus_m = lag_.focus_m + offset_m(focus, focus_);
  lag_.yaw += yaw_ - yaw;
  lag_.pitch += pitch_ - pitch;
  lag_.distance += std::log(distance_m_ / distance_m);
  focus_ = focus;
  distance_m_ = distance_m;
  yaw_ = yaw;
  pitch_ = pitch;
}

void CameraRig::pan(vec3 delta) {
  follow_ = Follow::Free;
  const std::optional<GridPos> moved = focus_.moved(delta);
  if (!moved || !vey_render::view::orbit_eye(*moved, distance_m_, yaw_, pitch_)) return;
  glide(*moved, distance_m_, yaw_, pitch_);
}

void CameraRig::pan_by_drag(bool vertical, float dx, float dy) {
  const float s = rig_view(pose(), viewport_w_, viewport_h_).projection_scale();
  // Metres per pixel at the focus's distance. At 1000 m, with a viewport 800 high and a scale of
  // 2, it is 1000 / (400 × 2) = 1.25 m.
  const float m = std::fmax(distance_m_, kLeastPanDistanceM) / (0.5f * std::fmax(viewport_h_, 1.0f) * s);
  const vec3 right(std::cos(yaw_), 0.0f, std::sin(yaw_));
  const vec3 along = vertical ? vec3(0.0f, 1.0f, 0.0f) : vec3(std::sin(yaw_), 0.0f, -std::cos(yaw_));
  // Dragging right moves the focus left, hence the minus; dragging down moves it forward, or up
  // when vertical.
  pan((-dx * right + dy * along) * m);
}

void CameraRig::frame_on(GridPos place, float distance_m) {
  follow_ = Follow::Free;
  // fmin ignores a NaN on either side: a NaN asked for keeps the distance, a NaN distance now takes d.
  const float d = std::isnan(distance_m) ? distance_m : rig_clamp(distance_m, kLeastDistanceM, kMostDistanceM);
  const float distance = std::fmin(d, distance_m_);
  if (!vey_render::view::orbit_eye(place, distance, yaw_, pitch_)) return;
  glide(place, distance, yaw_, pitch_);
}

void CameraRig::follow(Followed item, std::optional<float> wanted_m) {
  followed_ = item;
  if (wanted_m) {
    follow_ = Follow::Easing;
    wanted_m_ = rig_clamp(*wanted_m, kLeastDistanceM, kMostDistanceM);
  } else {
    // `wanted_m_` keeps its old value here; `step` reads it only while Easing.
    follow_ = Follow::Following;
  }
}

bool CameraRig::input(const pass::UiInput& event, const Press& press, std::optional<DragAnchor>& anchor) {
  return std::visit(
      [&](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, pass::KeyChanged>) {
          const std::optional<PanKey> key = pan_key(e.key);
          if (!key) return false;
          if (e.down) {
            held_keys_ |= key_bit(*key);
          } else {
            held_keys_ &= static_cast<std::uint8_t>(~key_bit(*key));
          }
          return true;
        } else if constexpr (std::is_same_v<E, pass::PointerMoved>) {
          // While a drag lasts its motion comes from `RawMotion`, so pointer moves are taken and
          // do nothing.
          if (anchor) return true;
          if (!press.left || !armed_) return false;
          const float dx = e.x - press.press_x;
          const float dy = e.y - press.press_y;
          // Written as a negated comparison so that a NaN distance starts no drag. An offset of
          // (3, 4) is 5 pixels and starts one; exactly 4 does not.
          if (!(std::sqrt(dx * dx + dy * dy) > kDragThresholdPx)) return false;
          armed_ = false;
          // Pans by the whole way since the press, so the pixels spent reaching the threshold are
          // not lost.
          pan_by_drag(press.alt, dx, dy);
          anchor = DragAnchor{e.x, e.y, DragAnchor::Kind::Panning};
          return true;
        } else if constexpr (std::is_same_v<E, pass::ButtonChanged>) {
          if (e.button == kLeftButton) {
            if (e.down) {
              // `press` must already describe this very press. One on a waypoint handle does not
              // arm the camera, nor does one made during a drag.
              armed_ = press.kind != 0 && !anchor;
              return false;
            }
            armed_ = false;
            // A left release ends only a pan; a turn held by the middle button goes on.
            if (anchor && anchor->kind == DragAnchor::Kind::Panning) {
              anchor.reset();
              return true;
            }
            return false;
          }
          if (e.button == kMiddleButton) {
            if (e.down) {
              if (anchor) return true;
              // Without this, a left button still held after the turn could start a pan from its
              // old press place.
              armed_ = false;
              anchor = DragAnchor{press.x, press.y, DragAnchor::Kind::Rotating};
              return true;
            }
            if (anchor && anchor->kind == DragAnchor::Kind::Rotating) {
              anchor.reset();
              return true;
            }
            return false;
          }
          return false;
        } else if constexpr (std::is_same_v<E, pass::Scrolled>) {
          // If Easing went on, `step` would pull the distance back to `wanted_m_` after the zoom.
          if (e.lines != 0.0f && follow_ != Follow::Free) follow_ = Follow::Following;
          // Each line scales the distance: one line from 1000 m gives 1000 × e^−0.15, about 861 m,
          // and one line back returns to 1000 m.
          const float distance = rig_clamp(distance_m_ * std::exp(kZoomPerLine * e.lines), kLeastDistanceM, kMostDistanceM);
          if (vey_render::view::orbit_eye(focus_, distance, yaw_, pitch_)) glide(focus_, distance, yaw_, pitch_);
          return true;
        } else if constexpr (std::is_same_v<E, pass::RawMotion>) {
          if (!anchor) return false;
          // The crosshair leaves one edge and comes in at the other: x 1270 moved by 20 in a width
          // of 1280 lands on 10.
          anchor->x = wrap_into(anchor->x + e.dx, std::fmax(viewport_w_, 1.0f));
          anchor->y = wrap_into(anchor->y + e.dy, std::fmax(viewport_h_, 1.0f));
          if (anchor->kind == DragAnchor::Kind::Panning) {
            pan_by_drag(press.alt, e.dx, e.dy);
          } else {
            const float yaw = yaw_ + kTurnRadPerPx * e.dx;
            // The limit lies just short of a quarter turn (about 1.571), so the camera never
            // reaches straight up or down by turning; yaw is not bounded.
            const float pitch = rig_clamp(pitch_ + kTurnRadPerPx * e.dy, -kPitchLimit, kPitchLimit);
            if (vey_render::view::orbit_eye(focus_, distance_m_, yaw, pitch)) glide(focus_, distance_m_, yaw, pitch);
          }
          return true;
        } else if constexpr (std::is_same_v<E, pass::FocusChanged>) {
          if (!e.focused) {
            armed_ = false;
            // A key released while the window lacks focus may send no event here, and its bit
            // would go on panning.
            held_keys_ = 0;
            anchor.reset();
          }
          return false;
        } else {
          return false;  // modifiers and text
        }
      },
      event);
}

Projection CameraRig::step(std::optional<GridPos> target, const settings::UiSettings& settings, float dt, float width,
                           float height) {
  fov_ = settings.field_of_view * kDegreesToRadians;

  // Held pan keys move the focus along the level axes of the yaw.
  const float forward = held(held_keys_, PanKey::ArrowUp) - held(held_keys_, PanKey::ArrowDown);
  const float side = held(held_keys_, PanKey::ArrowRight) - held(held_keys_, PanKey::ArrowLeft);
  const float rise = held(held_keys_, PanKey::PageUp) - held(held_keys_, PanKey::PageDown);
  const vec3 level_forward(std::sin(yaw_), 0.0f, -std::cos(yaw_));
  const vec3 right(std::cos(yaw_), 0.0f, std::sin(yaw_));
  vec3 v = forward * level_forward + side * right + rise * vec3(0.0f, 1.0f, 0.0f);
  // Scales diagonals to length one, so two keys together are no faster than one. Opposite keys
  // cancel to a zero vector, whose inverse is infinite and is turned back into no motion.
  const float inverse = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  v = std::isfinite(inverse) && inverse > 0.0f ? v * inverse : vec3(0.0f, 0.0f, 0.0f);
  // `pan` frees the rig even for a zero move, so calling it without held motion would end
  // following on every frame.
  if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) pan(v * (kKeyPanSpeed * distance_m_ * dt));

  // Following changes the true camera directly: the glide is the follow rate itself.
  if (follow_ != Follow::Free) {
    if (!target) {
      follow_ = Follow::Free;
    } else {
      // The share of the remaining way covered this frame: 0.1 s gives about 0.632, and two steps
      // of 0.05 s toward a resting target leave the same remainder.
      const float a = 1.0f - std::exp(kFollowRate * dt);
      if (const std::optional<GridPos> moved = focus_.moved(a * offset_m(focus_, *target))) {
        float distance = distance_m_;
        if (follow_ == Follow::Easing) {
          // Eases by ratio, not by metres: from 1000 m toward 4000 m, an `a` of 0.5 gives 2000 m.
          const float l = std::log(wanted_m_ / distance_m_);
          if (std::fabs(l) >= kSnap) distance = distance_m_ * std::exp(a * l);
        }
        if (vey_render::view::orbit_eye(*moved, distance, yaw_, pitch_)) {
          focus_ = *moved;
          // When the eye does not fit at the eased distance, the focus still follows at the old
          // one; if that fails too, both stay.
          distance_m_ = distance;
        } else if (vey_render::view::orbit_eye(*moved, distance_m_, yaw_, pitch_)) {
          focus_ = *moved;
        }
      }
    }
  }

  const float tau = settings.smoothing;
  if (tau <= 0.0f) {
    lag_ = Lag{};
  } else if (dt > 0.0f) {
    // After `tau` seconds about 37% of a lag is left, however the time is split into frames.
    const float k = std::exp(-dt / tau);
    const float shown_distance = distance_m_ * std::exp(lag_.distance);
    lag_.focus_m = lag_.focus_m * k;
    const vec3 f = lag_.focus_m;
    // The cutoff grows with the shown distance: at 10000 m a focus lag under 1 m is dropped.
    if (std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z) < kSnap * shown_distance) lag_.focus_m = vec3(0.0f, 0.0f, 0.0f);
    lag_.yaw *= k;
    if (std::fabs(lag_.yaw) < kSnap) lag_.yaw = 0.0f;
    lag_.pitch *= k;
    if (std::fabs(lag_.pitch) < kSnap) lag_.pitch = 0.0f;
    lag_.distance *= k;
    if (std::fabs(lag_.distance) < kSnap) lag_.distance = 0.0f;
  }

  viewport_w_ = width;
  viewport_h_ = height;
  const vey_render::view::CameraPose shown = pose();
  return Projection{shown, width, height, rig_view(shown, width, height)};
}

}  // namespace vey_client::play::ui::camera
