#pragma once
// The record every screen painter gets for the frame: its time, the live UI settings, the credits,
// the settings file's window mode and graphics level, and this frame's keys. Built by the UI step.
#include <optional>

#include "vey-client/src/play/graphics/level.hpp"
#include "vey-client/src/play/screens/paint_state.hpp"
#include "vey-client/src/play/screens/store.hpp"
#include "vey-client/src/play/ui/pass/input.hpp"
#include "vey-client/src/play/ui/settings/ui_settings.hpp"
#include "vey-client/src/play/window_mode/window_mode.hpp"

namespace vey_client::play::screens {

// Keys pressed in this frame that the screens answer (from the UI pass's key-press log).
struct FrameKeys {
  bool enter = false;
  bool escape = false;
  bool r = false;
  bool f10 = false;
  // The frame's first key press (a modifier key alone is none) with its modifiers, for the
  // settings' key capture.
  std::optional<ui::pass::KeyPress> first;
};

struct FrameContext {
  Instant now{};
  const ui::settings::UiSettings* settings = nullptr;  // the live settings the UI pass holds
  const store::Credits* credits = nullptr;
  window_mode::WindowMode window_mode = window_mode::WindowMode::Windowed;
  graphics::Graphics graphics = graphics::Graphics::High;
  // A settings change is kept on disk: this run may write the settings file and its last write did not fail.
  bool saves_settings = false;
  FrameKeys keys;
  // Whether the toolkit wants the keyboard (a text field is active): R then types, it does not press.
  bool typing = false;
};

}  // namespace vey_client::play::screens
