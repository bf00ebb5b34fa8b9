#pragma once
// A picture whose ships a test draws where it likes, seen by a camera at the grid's origin looking
// along −z (50° field of view on 1280 × 800), for the tests of the marks and labels. The viewer is
// player 1 of Alpha; classes are the picture fixture's (0 "frigate", 1 the station).
//
//   MarksRig rig;
//   rig.add(3);                                  // ship 3, the viewer's, with a motion
//   rig.draw(3, rig.at_pixel(1000, 600, 380));   // drawn 1000 m ahead, its mark at (600, 380)
//   push.update(true, {}, rig.view(), rig.time, rig.camera, 20.0f);
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "shader-common/src/view.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"

namespace vey_client::play::ui::testing {

using namespace picture::testing;

inline constexpr float kRigWidth = 1280.0f;
inline constexpr float kRigHeight = 800.0f;
inline constexpr float kRigFov = 0.8726646f;

struct MarksRig : picture::testing::Harness {
  // Ship `id`, owned by `owner` (none: a station) on `team`, of class `class_id`, with a motion.
  void add(std::uint64_t id, std::optional<std::uint64_t> owner = 1, vey_protocol::Team team = vey_protocol::Team::Alpha,
           std::uint16_t class_id = 0) {
    pending.push_back({20, appears(id, owner, team, std::uint16_t(id), class_id)});  // numbered by its id
    pending.push_back({20, whole(id, 20)});
  }
  // Applies the ships added so far.
  void apply_added() {
    EXPECT_TRUE(apply(pending, 20));
    pending.clear();
  }
  // Draws ship `id` at `at` (the ships added so far are applied first).
  void draw(std::uint64_t id, vey_shader_common::GridPos at) {
    if (!pending.empty()) apply_added();
    vey_shader_common::ShipRow row{};
    row.position = at;
    row.start_tick = 20;
    row.orientation = *vey_shader_common::Orientation::round(vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    row.live = 1;
    (*gpu.rows)[ship(id)] = row;
  }
  // The grid place `depth_m` ahead whose mark lies at the screen point (x, y).
  static vey_shader_common::GridPos at_pixel(float depth_m, float x, float y) {
    const double per_px = depth_m / (0.5 * kRigHeight / std::tan(kRigFov / 2.0));
    return vey_shader_common::GridPos{int(std::lround((x - kRigWidth / 2) * per_px * 128)),
                                      int(std::lround(-(y - kRigHeight / 2) * per_px * 128)),
                                      int(std::lround(-depth_m * 128.0))};
  }
  // Gives class 0 ("frigate") a hull of `radius_m`.
  void hull(float radius_m) {
    tables.hulls.emplace();
    tables.hulls->emplace(asset("frigate"), picture::HullShape{radius_m, {}});
  }
  PictureView view() { return PictureView(*picture, tables); }

  Batch pending;
  vey_render::view::RenderTime time{20, 0.0f};
  vey_shader_common::View camera = vey_shader_common::View::make(
      vey_shader_common::GridPos{}, vey_shader_common::vec4(0, 0, 0, 1), 20, 0.0f, kRigFov, kRigWidth, kRigHeight, 0.5f);
};

}  // namespace vey_client::play::ui::testing
