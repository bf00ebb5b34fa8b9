#pragma once
// The frame's dispatch of queued inputs, one event at a time, in the order they came: the bound
// command, the radial menu, bookkeeping, clicks, the open draft, the waypoint move gesture, the
// camera, item presses, the left release's selection and last the command.
//
//   frame::Dispatch dispatch{ui, context, in, projection};
//   for (const pass::UiInput& input : inputs) dispatch.event(input);
//   out.cursor.restore = dispatch.restore();
//
// An event ends where something acted on it: a pick or close of the radial menu, a press or key
// an open draft took, an input the camera took. So the press that picks a radial entry records no
// press whose release would clear the selection it made, the `Cancel` that closes the menu clears
// nothing else, and the right press that sends a drafted path opens no menu.
//
// A pointer move is read against the pointer from before it: the drafts tilt and lift by the
// pointer's vertical motion since the last move.
#include <optional>

#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui::frame {

// A double click: two presses of one button at most this far apart in time and place.
inline constexpr std::chrono::nanoseconds kDoubleClickTime{400'000'000};
inline constexpr float kDoubleClickReach = 4.0f;
// A waypoint press becomes a drag once the pointer is further than this from the press.
inline constexpr float kDragStart = 3.0f;
// Scrolling lifts a dragged waypoint by this share of its distance from the camera per line.
inline constexpr float kScrollLiftShare = 0.02f;
// Framing a group keeps its marks this far inside the screen's edges, in times the hold distance.
inline constexpr float kGroupMargin = 1.25f;
inline constexpr float kLeastGroupHold = 34.0f;

class Dispatch {
 public:
  Dispatch(Ui& ui, pass::UiContext& context, const FrameIn& in, const camera::Projection& projection)
      : ui_(ui), context_(context), in_(in), projection_(projection) {}

  void event(const pass::UiInput& input);
  // Where the cursor goes back to: the anchor of a camera drag that ended in this frame.
  [[nodiscard]] std::optional<Point> restore() const { return restore_; }

 private:
  // Each stage answers whether the event ends there.
  bool radial(const pass::UiInput& input, std::optional<keys::Command> command);
  void bookkeeping(const pass::UiInput& input);
  void clicks(const pass::UiInput& input);
  bool draft(const pass::UiInput& input, std::optional<keys::Command> command);
  bool path_draft(const pass::UiInput& input);
  bool facing_draft(const pass::UiInput& input, std::optional<keys::Command> command);
  void move_gesture(const pass::UiInput& input);
  bool camera(const pass::UiInput& input);
  void right_press(const pass::UiInput& input);
  void left_release(const pass::UiInput& input);
  void held(const pass::UiInput& input);
  // Frames a group mark's members: the camera looks at `centre` (none: nothing to frame) from the
  // distance that fits them all with a margin of 1.25 × `spacing` points between them.
  void frame_group(std::span<const vey_shader_common::GridPos> places, std::optional<vey_shader_common::GridPos> centre,
                   float spacing);

  [[nodiscard]] std::optional<keys::Command> bound(const pass::UiInput& input) const;
  // Runs a draft's handler with the pointer from before this event, as the handlers read it.
  template <class F>
  bool with_previous_pointer(F handler);

  Ui& ui_;
  pass::UiContext& context_;
  const FrameIn& in_;
  const camera::Projection& projection_;
  Point previous_;  // the pointer before the event
  std::optional<Point> restore_;
};

}  // namespace vey_client::play::ui::frame
