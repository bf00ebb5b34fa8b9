/*
 * Turns each frame's cursor wishes into window calls by comparing them with what was last asked
 * for. `apply` handles grab, position and visibility, `show_icon` the icon, and the two share no
 * fields. The stored values start as a free, shown cursor with the default icon, so the window
 * must start that way too, or a first matching request is skipped.
 */
#include "vey-client/src/play/ui_step/system_cursor.hpp"

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play::ui_step");

namespace vey_client::play::ui_step {

WindowIcon window_icon(ToolkitIcon icon) noexcept {
  switch (icon) {
    case ToolkitIcon::PointingHand: return WindowIcon::Pointer;
    case ToolkitIcon::Text: return WindowIcon::Text;
    case ToolkitIcon::Grab: return WindowIcon::Grab;
    case ToolkitIcon::Grabbing: return WindowIcon::Grabbing;
    case ToolkitIcon::ResizeHorizontal: return WindowIcon::EwResize;
    case ToolkitIcon::ResizeNeSw: return WindowIcon::NeswResize;
    case ToolkitIcon::ResizeNwSe: return WindowIcon::NwseResize;
    case ToolkitIcon::ResizeVertical: return WindowIcon::NsResize;
    case ToolkitIcon::Default:
    case ToolkitIcon::ResizeAll:
    case ToolkitIcon::NotAllowed:
    case ToolkitIcon::Hidden: return WindowIcon::Default;
  }
  // Reached only by a value outside the enumerators.
  return WindowIcon::Default;
}

void SystemCursor::apply(CursorWindow& window, const ui::CursorRequest& request) {
  if (request.grab != grabbed_) {
    const GrabMode mode = request.grab ? GrabMode::Locked : GrabMode::None;
    const auto grab = window.set_cursor_grab(mode);
    // One flag covers both modes: once a refused lock is logged, a refused release is silent.
    if (!grab && !grab_failure_logged_) {
      VEY_WARN(kGrabFailed, "error"_f = vey_common::error::json(grab.error()), "mode"_f = vey_common::error::json(mode));
      grab_failure_logged_ = true;
    }
    grabbed_ = request.grab;
  }
  // Comes after the grab change, so at a drag's end the release is asked for before the move.
  if (request.restore) {
    const auto moved = window.set_cursor_position(request.restore->x, request.restore->y);
    if (!moved) VEY_WARN(kMoveFailed, "error"_f = vey_common::error::json(moved.error()));
  }
  if (request.visible != visible_) {
    window.set_cursor_visible(request.visible);
    visible_ = request.visible;
  }
}

void SystemCursor::show_icon(CursorWindow& window, ToolkitIcon icon) {
  if (icon == icon_) return;
  window.set_cursor_icon(window_icon(icon));
  icon_ = icon;
}

}  // namespace vey_client::play::ui_step
