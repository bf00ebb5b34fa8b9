#pragma once
// The orbit camera of the match view. It orbits a focus at a distance, yaw and pitch, can follow
// a ship, a rock or a volley, turns, pans and zooms on input, and once a frame gives the frame's
// `Projection`.
//
//   CameraRig rig = CameraRig::placed_at(home);
//   if (rig.input(event, press, anchor)) continue;            // the camera took the event
//   const auto target = rig.focus_place(view, volleys, time); // where the followed item is
//   const Projection projection = rig.step(target, settings, dt, width, height);
//
// Every move that changes the true camera at once (a pan, a zoom, a turn, framing a place) adds
// the opposite of its change to a lag that the shown camera carries on top, and the lag decays
// with the settings' smoothing time: the player sees the camera glide, while picking and orders
// work on where it is going. A move whose eye cannot be placed on the grid changes nothing.
//
// Follow states: Following keeps the distance, Easing also eases it toward the wanted distance,
// Free follows nothing. A pan (keys, drags), framing and a step without a target free the rig; a
// scroll turns Easing into Following.
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/src/ids.hpp"
#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/camera/drag.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/pass/input.hpp"
#include "vey-client/src/play/ui/settings/ui_settings.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {
class PictureView;
struct ShownVolley;
}  // namespace vey_client::play::ui

namespace vey_client::play::ui::camera {

enum class Follow : std::uint32_t { Following = 0, Easing = 1, Free = 2 };

// The item the rig follows: a ship or a volley by id, a rock by its index in the field's list.
struct Followed {
  enum class Kind : std::uint32_t { Ship = 0, Rock = 1, Volley = 2 };
  Kind kind = Kind::Ship;
  std::uint32_t rock = 0;
  std::uint64_t id = 0;
  friend bool operator==(const Followed&, const Followed&) = default;
};

// The pan keys, one bit each in this order.
enum class PanKey : std::uint8_t { ArrowUp, ArrowDown, ArrowLeft, ArrowRight, PageUp, PageDown };

inline constexpr float kLeastDistanceM = 200.0f;
inline constexpr float kMostDistanceM = 400000.0f;
inline constexpr float kNearPlaneM = 0.5f;

class CameraRig {
 public:
  // Free, looking at `focus` from 19 km out, yaw −153°, pitch 0.72 rad, a 50° field of view,
  // no lag, nothing held.
  [[nodiscard]] static CameraRig placed_at(vey_shader_common::GridPos focus);

  // Offers one input event; true when the camera takes it. `press` is the UI state's last left
  // press as the rig reads it; `anchor` is the UI state's camera drag anchor, which the rig sets
  // and clears.
  bool input(const pass::UiInput& event, const Press& press, std::optional<DragAnchor>& anchor);
  // Advances one frame of `dt` seconds: held pan keys, following toward `target`, the lag's decay.
  [[nodiscard]] Projection step(std::optional<vey_shader_common::GridPos> target, const settings::UiSettings& settings,
                                float dt, float width, float height);
  // Where the followed item is this frame; none when free or the item is gone. (Defined with the
  // picture's item places, which it reads.)
  [[nodiscard]] std::optional<vey_shader_common::GridPos> focus_place(const PictureView& view,
                                                                      std::span<const ShownVolley> volleys,
                                                                      vey_render::view::RenderTime time) const;
  // The shown pose, without advancing the rig.
  [[nodiscard]] vey_render::view::CameraPose pose() const;
  // Looks at `place` from at most `distance_m` (never further out than now), as a glide.
  void frame_on(vey_shader_common::GridPos place, float distance_m);
  // Moves the focus by `delta` metres, as a glide; frees the rig even when the move is refused.
  void pan(vey_shader_common::vec3 delta);
  // Moves the focus as a pointer drag of (dx, dy) logical pixels asks: the ground follows the
  // pointer; a vertical drag (alt held) raises the focus when dragging down.
  void pan_by_drag(bool vertical, float dx, float dy);
  // Follows `item`; with a wanted distance the rig eases toward it (kept within 200 m … 400 km).
  void follow(Followed item, std::optional<float> wanted_m);

  // The true state.
  [[nodiscard]] Follow follow_state() const { return follow_; }
  [[nodiscard]] const Followed& followed() const { return followed_; }
  [[nodiscard]] float wanted_m() const { return wanted_m_; }
  [[nodiscard]] vey_shader_common::GridPos focus() const { return focus_; }
  [[nodiscard]] float distance_m() const { return distance_m_; }
  [[nodiscard]] float yaw() const { return yaw_; }
  [[nodiscard]] float pitch() const { return pitch_; }
  [[nodiscard]] float fov() const { return fov_; }
  [[nodiscard]] bool armed() const { return armed_; }
  [[nodiscard]] std::uint8_t held_keys() const { return held_keys_; }

  // The lag the shown camera adds to the true one.
  struct Lag {
    vey_shader_common::vec3 focus_m;
    float yaw = 0;
    float pitch = 0;
    float distance = 0;  // ln of a distance ratio
    friend bool operator==(const Lag&, const Lag&) = default;
  };
  [[nodiscard]] const Lag& lag() const { return lag_; }

 private:
  CameraRig() = default;
  [[nodiscard]] vey_shader_common::GridPos shown_focus() const;
  // Moves the true camera at once and adds the opposite of the change to the lag.
  void glide(vey_shader_common::GridPos focus, float distance_m, float yaw, float pitch);

  Follow follow_ = Follow::Free;
  float wanted_m_ = 0;
  Followed followed_;
  float viewport_w_ = 0;
  float viewport_h_ = 0;
  vey_shader_common::GridPos focus_{};
  float distance_m_ = 0;
  float yaw_ = 0;
  float pitch_ = 0;
  Lag lag_;
  float fov_ = 0;
  bool armed_ = false;
  std::uint8_t held_keys_ = 0;
};

}  // namespace vey_client::play::ui::camera
