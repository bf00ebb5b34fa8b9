#pragma once
// A frame of the in-match panels for tests: the UI rig over the weapons match (its picture fixture, its `Ui`
// and its orders on a stand-in link) drawn on a `RecordingUiContext`, with the pointer, the
// clicks, the pick banner and the network problems set by the test.
//
//   PanelHarness h;
//   h.rig.select(1);
//   h.release(true, {300, 700});                 // a primary click released at (300, 700)
//   const auto [out, calls] = h.run_panels();    // the pass's `PanelsOut` and its draw calls
//   const Pen pen = h.pen();                     // or one panel alone, through the frame's pen
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/panels/panels.hpp"
#include "vey-client/src/play/ui/panels/pen.hpp"
#include "vey-client/tests/support/ui/ui_rig.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::ui::panels::testing {

struct PanelRun {
  PanelsOut out;
  std::vector<pass::testing::RecordingUiContext::Recorded> calls;
};

struct PanelHarness {
  explicit PanelHarness(pass::Vec2 screen = {1280, 720}, std::uint64_t viewer = 1) : rig(ui::testing::weapons_match(viewer)), context(screen) {}

  PanelsIn in() const {
    return PanelsIn{.now = rig.now, .ui = rig.ui, .settings = rig.settings, .bindings = bindings(),
                    .view = rig.view, .drawn_origin = {}, .problems = problems, .pick_banner = banner, .time = time,
                    .primary_press_on_ui = primary_on_ui, .secondary_press_on_ui = secondary_on_ui};
  }
  const keys::Bindings& bindings() const { return keys ? *keys : rig.bindings; }
  // The pointer at `at` and the clicks released this frame.
  void release(bool primary, pass::Vec2 at, bool twice = false, bool secondary = false) {
    context.releases = pass::Released{at, primary, twice, secondary};
  }
  void point(pass::Vec2 at) { context.releases = pass::Released{at, false, false, false}; }
  // The frame's pen; what it draws lands in `context`.
  Pen pen() { return frame_pen(context, in()); }
  // One whole pass from an empty recording.
  PanelRun run_panels() {
    context.clear();
    PanelRun run;
    panels(context, in(), run.out);
    run.calls = context.calls();
    return run;
  }
  // The render scene draws ship `id` at `x_m` metres along x, level, from tick 20.
  void draw(std::uint64_t id, float x_m) {
    vey_shader_common::ShipRow row{};
    row.position = vey_shader_common::GridPos{static_cast<std::int32_t>(std::lround(x_m * 128.0f)), 0, 0};
    row.start_tick = 20;
    row.orientation = *vey_shader_common::Orientation::round(vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    row.live = 1;
    (*rig.h.gpu.rows)[ui::testing::ship(id)] = row;
  }
  // A shown volley of `count` missiles from `launcher` (Alpha's when `alpha`) at `target`, `x_m`
  // metres along x; its item is missile `id`.
  void volley(std::uint64_t id, std::uint64_t launcher, std::uint64_t target, bool alpha, float x_m,
              std::uint16_t count = 4) {
    const auto missile = *vey_protocol::MissileId::make(id);
    const std::uint8_t team = picture::team_byte(alpha ? vey_protocol::Team::Alpha : vey_protocol::Team::Bravo);
    rig.ui.watch.volleys.push_back(
        ShownVolley{picture::Volley{ui::testing::ship(launcher), std::nullopt, ui::testing::ship(target), missile, team},
                    missile, vey_shader_common::GridPos{static_cast<std::int32_t>(std::lround(x_m * 128.0f)), 0, 0},
                    {}, count});
  }
  // A rock of the field at the origin (no shape of its own), as rock 0 onwards in placement order.
  void add_rock() {
    vey_asset::field::FieldLayout field = *rig.h.layout;
    field.rock_kinds = {picture::testing::asset("ball")};
    field.rocks.push_back(vey_asset::field::RockPlacement{0, {{0, 0, 0}, vey_shader_common::vec4(0, 0, 0, 1)}, 1.0f});
    rig.h.layout = std::make_shared<const vey_asset::field::FieldLayout>(field);
    EXPECT_TRUE(rig.h.picture->reopen(rig.h.gpu, rig.h.layout, rig.h.tables));
  }
  // The texts painted on `layer`, in order, each run's text joined.
  std::vector<std::string> texts(pass::Layer layer = kPanelsLayer) const {
    std::vector<std::string> found;
    for (const auto& call : context.on(layer)) {
      if (const auto* text = std::get_if<pass::testing::RecordingUiContext::Text>(&call)) {
        std::string joined;
        for (const auto& run : text->runs) joined += run.text;
        found.push_back(std::move(joined));
      }
    }
    return found;
  }

  ui::testing::UiRig rig;
  pass::testing::RecordingUiContext context;
  std::optional<PickLook> banner;
  std::vector<session::watch::Problem> problems;
  std::optional<keys::Bindings> keys;  // in place of the rig's bindings
  vey_render::view::RenderTime time{20, 0.0f};
  bool primary_on_ui = true;
  bool secondary_on_ui = true;
};

}  // namespace vey_client::play::ui::panels::testing
