#pragma once
// The UI pass: the UI toolkit (Dear ImGui 1.86) as the client runs it for the whole run. It owns
// the toolkit's context and fonts, the inputs offered between frames, the pointer and modifiers
// as the toolkit last saw them, the UI settings and key bindings in force, and the cursor icon
// the toolkit asked for; once a frame it runs the UI's layout through the drawing facade
// (`UiContext`) and gives what was drawn as a `UiFrame`.
//
//   UiPass pass;
//   if (!pass.take(input, held)) ui.input(input);     // every input: the toolkit's, else the match UI's
//   pass.run({.width = 1280, .height = 720, .pixels_per_point = 1, .seconds = dt}, frame,
//            [&](UiContext& ui) { … });               // the frame's layout
//   gpu.frame({…, frame});
//
// The frame that takes a new atlas into service (the first, a new scale, once a size asked for the
// first time is baked: fonts.hpp) carries the whole font atlas as texture 0. One pass at a time is current (the toolkit keeps its
// context in a global); main thread only.
#include <imgui.h>

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/keys/bindings.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"
#include "vey-client/src/play/ui/pass/fonts.hpp"
#include "vey-client/src/play/ui/pass/queue.hpp"
#include "vey-client/src/play/ui/settings/ui_settings.hpp"
#include "vey-render/src/face/ui.hpp"

namespace vey_client::play::ui::pass {

struct FrameShape {
  float width = 0;   // points
  float height = 0;  // points
  float pixels_per_point = 1.0f;
  float seconds = 1.0f / 60.0f;  // since the last frame; above zero
};

// The cursor icons the toolkit may ask for, as the window names them.
enum class CursorIcon : std::uint8_t {
  Default, Pointer, Text, Grab, Grabbing, ResizeEastWest, ResizeNorthEastSouthWest, ResizeNorthWestSouthEast,
  ResizeNorthSouth
};

// The longest time between the two presses of a double click.
inline constexpr float kDoubleClickSeconds = 0.4f;

class UiPass {
 public:
  // `bakes`: where the fonts' bakes of new sizes run (the program's: `pass::bake_thread()`).
  explicit UiPass(BakeRunner bakes = bake_at_once());
  ~UiPass();
  UiPass(const UiPass&) = delete;
  UiPass& operator=(const UiPass&) = delete;

  // Hands `input` to the toolkit; gives whether the toolkit takes it (then the in-match UI must
  // not see it). `held`: the in-match UI holds the pointer (a camera drag, the radial menu), and
  // the toolkit then takes no press nor scroll. The pointer is over the toolkit when a toolkit
  // layer or a kept panel lies under its last known place.
  //   key         queued when the key table has it; taken when pressed while the toolkit wants
  //               the keyboard
  //   modifiers   kept and queued; not taken
  //   pointer     kept and queued; not taken
  //   button      queued once the pointer's place is known (buttons past the fifth never);
  //               a press is taken when not held and over the toolkit; a press of the primary or
  //               secondary button records whether it was taken; a release is never taken
  //   scroll      queued; taken when not held and over the toolkit
  //   raw motion  not the toolkit's; not taken
  //   focus       queued; not taken
  //   text        queued unless command is held; taken when the toolkit wants the keyboard
  [[nodiscard]] bool take(const UiInput& input, bool held);

  // One pass: `layout(UiContext&)` between the toolkit's begin and end, what it drew into `kept`.
  template <class Layout>
  void run(const FrameShape& shape, vey_render::ui::UiFrame& kept, Layout&& layout) {
    begin(shape);
    std::forward<Layout>(layout)(context());
    end(kept);
  }
  // The pass in its steps, for layouts that are not one function: makes this pass current,
  // applies the inputs this frame takes and starts the toolkit's frame…
  void begin(const FrameShape& shape);
  // …and ends it, the primitives copied into a frame kept from an earlier one, whose lists keep
  // their room: once the UI's size settles, a frame allocates nothing here. What the kept frame
  // held is replaced, labels included.
  void end(vey_render::ui::UiFrame& kept);
  [[nodiscard]] vey_render::ui::UiFrame end();

  // The facade of the frame under way.
  [[nodiscard]] UiContext& context() { return context_; }
  [[nodiscard]] InputQueue& inputs() { return inputs_; }
  [[nodiscard]] FontSet& fonts() { return fonts_; }

  [[nodiscard]] const settings::UiSettings& settings() const { return settings_; }
  // The settings in force replaced whole; the bindings follow their preset and rebinds.
  void set_settings(settings::UiSettings settings);
  [[nodiscard]] const keys::Bindings& bindings() const { return bindings_; }

  // Whether the toolkit took the last primary and the last secondary press.
  [[nodiscard]] bool primary_taken() const { return primary_taken_; }
  [[nodiscard]] bool secondary_taken() const { return secondary_taken_; }
  // The keys pressed between the last frame and this one, in order (taken or not), each with the
  // modifiers held as it went down, for screens that wait for a key.
  [[nodiscard]] std::span<const KeyPress> key_presses() const { return frame_presses_; }
  // The icon the toolkit asked for at the end of the last pass.
  [[nodiscard]] CursorIcon cursor_icon() const { return cursor_icon_; }

 private:
  [[nodiscard]] bool over_toolkit() const;

  FontSet fonts_;  // before the toolkit's context, which draws from its atlas
  ImGuiContext* context_imgui_ = nullptr;
  std::vector<Rect> panels_;
  ToolkitContext context_;
  InputQueue inputs_;
  settings::UiSettings settings_;
  keys::Bindings bindings_;
  std::optional<Vec2> pointer_;
  Modifiers modifiers_;
  bool primary_taken_ = false;
  bool secondary_taken_ = false;
  std::vector<KeyPress> offered_presses_;  // since the last frame
  std::vector<KeyPress> frame_presses_;    // of this frame
  CursorIcon cursor_icon_ = CursorIcon::Default;
  float pixels_per_point_ = 1.0f;
  std::optional<vey_render::ui::ImageDelta> atlas_;  // baked, not yet handed out
};

}  // namespace vey_client::play::ui::pass
