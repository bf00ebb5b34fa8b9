#pragma once
// The settings' "keys" section: every bindable command under its controls group with the key it
// is bound to now; a click on a key box captures the next key pressed as that command's new
// chord, Escape gives up, and "reset keys" drops every rebind. Commands sharing a chord show red.
//
//   bool changed = false;
//   const float bottom = keys_section(ui, paint, frame, {x0, x1, top, live}, changed);
//   // `changed`: the working rebinds changed; the caller sends the whole settings
//
// While a key is captured the section holds the keyboard (`UiContext::capture_keyboard`): a text
// field loses the focus, and the in-match UI sees no key. Main thread only.
#include <optional>
#include <string_view>

#include "vey-client/src/play/screens/frame_context.hpp"
#include "vey-client/src/play/screens/paint_state.hpp"
#include "vey-client/src/play/ui/keys/bindings.hpp"
#include "vey-client/src/play/ui/keys/kept_bindings.hpp"
#include "vey-client/src/play/ui/keys/key_code.hpp"

namespace vey_client::play::screens::overlays {

inline constexpr std::string_view kCantBeBound = "That key can't be bound";
inline constexpr std::string_view kPresetsAlready = "The keys are the preset's already";
inline constexpr std::string_view kSharesItsKey = "Shares its key with another command";
inline constexpr std::string_view kPressAKey = "Press a key";

// The key a capture stores for the pressed one: the first key of the UI's key table that reaches
// the toolkit as the same key (the keypad's digits, Enter, minus and point as the main keys'; the
// keypad's plus as "NumpadAdd"); none for a key the toolkit does not know, which can't be bound.
[[nodiscard]] std::optional<ui::keys::KeyCode> bindable(ui::keys::KeyCode pressed);

// Where the section lies: the rows' left and right edges, the section's top, and whether the
// pointer may click here (it lies inside the scrolling region).
struct KeysPlace {
  float x0 = 0;
  float x1 = 0;
  float top = 0;
  bool live = true;
};

// The heading "keys", "reset keys" right of it, then each controls group's title and its rows;
// gives the last row's bottom. Sets `changed` when the working rebinds changed (a new rebind, a
// reset).
float keys_section(UiContext& ui, PaintState& paint, const FrameContext& frame, KeysPlace place, bool& changed);

// One command entry's row, 24 high from `top` (none for `SelectShip` 2 to 10, which share the first's
// fixed row); gives the next row's top. `bindings` are this frame's, kept in `kept` from the
// working settings.
float key_row(UiContext& ui, PaintState& paint, const FrameContext& frame, const ui::keys::KeptBindings& kept,
              const ui::keys::Bindings& bindings, ui::keys::Command command, KeysPlace place, float top,
              bool& changed);

// Ends what the capture `previous` held: the keyboard is no longer the key box's. Callers set the
// paint state's capture to none first.
void end_capture(UiContext& ui, Capture previous);

}  // namespace vey_client::play::screens::overlays
