#pragma once
// The commands' match run through whole in-match frames: a recording toolkit context, inputs
// queued as the window would queue them, the clock moved by the test, and the screen place of a
// world point under the last frame's view.
#include <chrono>
#include <optional>
#include <vector>

#include "shader-common/src/overlay.hpp"
#include "vey-client/src/play/ui/frame/ui_out.hpp"
#include "vey-client/tests/support/ui/ui_rig.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::ui::testing {

struct FrameRig : UiRig {
  FrameRig() : UiRig(command_match()) {
    // Looking at the middle of the ships from 19 km out.
    ui.camera.rig = CameraRig::placed_at(proto::GridPos{3 * 128000, 0, -1280000});
    out = ui.frame(context, in());
  }

  FrameIn in() {
    FrameIn frame_in = UiRig::in();
    frame_in.time = time;
    frame_in.primary_press_on_ui = press_on_ui;
    frame_in.secondary_press_on_ui = press_on_ui;
    frame_in.read_back_groups = &label_groups;
    frame_in.read_back_volleys = volleys;
    return frame_in;
  }
  // One frame over the queued inputs; the recording starts afresh.
  frame::UiOut frame() {
    context.clear();
    out = ui.frame(context, in());
    return out;
  }
  void queue(const pass::UiInput& input) { ui.input(input); }
  void move_to(pass::Vec2 at) { queue(pass::PointerMoved{at.x, at.y}); }
  void button(std::uint8_t button, bool down) { queue(pass::ButtonChanged{button, button, down}); }
  void click(std::uint8_t button) {
    this->button(button, true);
    this->button(button, false);
  }
  void key(keys::KeyCode key, bool down = true) { queue(pass::KeyChanged{key, down}); }
  void modifiers(bool shift, bool command, bool alt) { queue(pass::Modifiers{shift, command, alt}); }

  // Where `at` shows under the last frame's view; none behind the camera.
  std::optional<pass::Vec2> screen_of(proto::GridPos at) const {
    const vey_shader_common::vec4 rect(0.0f, 0.0f, 1280.0f, 800.0f);
    const auto projected =
        vey_shader_common::overlay::draw::project(*ui.camera.last_view, rect, camera::offset_m(out.pose.eye, at));
    if (!projected) return std::nullopt;
    return pass::Vec2{projected->pixel.x, projected->pixel.y};
  }
  // Where frigate `id` shows (drawn as the command rig places it).
  pass::Vec2 ship_at(std::uint64_t id) const { return *screen_of(proto::GridPos{int(id) * 128000, 0, -1280000}); }

  vey_render::view::RenderTime time{20, 0.0f};
  bool press_on_ui = false;  // whether the last presses began over the toolkit or a solid panel
  vey_render::labels::LabelGroups label_groups;  // as the GPU label layout read them back
  std::vector<vey_render::missiles::Volley> volleys;  // as the missile pass read them back
  pass::testing::RecordingUiContext context{{1280, 800}};
  frame::UiOut out;
};

}  // namespace vey_client::play::ui::testing
