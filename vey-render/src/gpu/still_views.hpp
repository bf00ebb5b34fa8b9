#pragma once
// Whether a frame's views would draw the picture the last one drew, for the shown picture's key
// (shown_picture.hpp). A view's picture follows more than its request: the render time moves its
// ships, missiles, effects and smoke, and its exposure adapts to what it sees over seconds of the
// frame clock. Views count as still — their share of the key stays the same — once their inputs
// (pose, near objects, quality, tuning, place, view and scene, the scene's batches of changes and
// overlays, the renderer's installs) have not changed and their scenes have held no ship and no
// missile for `kSettle`; every change starts a new key.
//
//   StillViews still;
//   const auto views = still.key(request.views, renderer_state, frame_clock());   // none: draw
//   const auto key = ShownPicture::key(views, ui_key, config);
//
// `kSettle` outlasts what goes on with no input changing: the exposure's adaptation (at the
// default look's slowest, 0.9 a second, within 1e-4 after 10 s), smoke puffs (4 s) and the effects
// of the last change. Frames without views have the key 0.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vey-render/src/pass/request.hpp"

namespace vey_render::gpu {

inline constexpr std::chrono::seconds kSettle{10};

class StillViews {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  // The views' share of the picture key at `now`: none while they move, changed since less than
  // `kSettle` ago, or while `renderer` (the renderer's own state: none while its passes are still
  // being made ready, else a count of what was installed) is none.
  [[nodiscard]] std::optional<std::uint64_t> key(std::span<const pass::ViewRequest> views,
                                                 std::optional<std::uint64_t> renderer, Instant now);

  // What a view's picture is made from besides the render time.
  struct Inputs {
    view::CameraPose pose{};
    view::NearObjects near;
    const renderer::ViewHandle* view = nullptr;
    const scene::SceneHandle* scene = nullptr;
    std::uint64_t scene_changes = 0;
    quality::Quality quality;
    quality::Tuning tuning{};
    pass::Point origin;
    pass::Extent size;
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };

 private:
  std::vector<Inputs> inputs_;  // the last frame's, reused
  std::optional<std::uint64_t> renderer_;
  std::uint64_t epoch_ = 0;      // counts the changes; the key while still
  std::optional<Instant> since_;  // the last change or movement
};

}  // namespace vey_render::gpu
