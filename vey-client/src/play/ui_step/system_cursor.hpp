#pragma once
// The system cursor kept in step with the in-match UI for the whole run: grabbed and hidden while
// a camera drag holds the pointer, put back where the drag cursor stood when it ends, and showing
// the icon the UI toolkit asks for.
//
//   SystemCursor cursor;                              // free, shown, the default arrow
//   cursor.apply(window, out.cursor);                 // once a frame, with the in-match UI's request
//   cursor.show_icon(window, toolkit_icon);           // then the toolkit's icon
//
// Only calls that change something reach the window. A grab the window refuses is warned about
// once a run (`kGrabFailed`) and still counts as grabbed, so that the drag's end asks for the
// release; a refused move is warned about each time (`kMoveFailed`) and the cursor stays. Main
// thread only.
#include <cstdint>
#include <string_view>

#include "vey-client/src/os/event_loop/cursor.hpp"
#include "vey-client/src/play/ui/cursor_request.hpp"

namespace vey_client::play::ui_step {

using os::event_loop::CursorWindow;
using os::event_loop::GrabMode;
using os::event_loop::WindowIcon;

inline constexpr std::string_view kGrabFailed = "the system cursor's grab failed, so a camera drag goes on ungrabbed";
inline constexpr std::string_view kMoveFailed = "the system cursor didn't move to where the drag cursor stood";

// The cursor icons the UI toolkit asks for.
// FIXME: the UI pass maps the toolkit's own cursor onto these when it hands its icon over.
enum class ToolkitIcon : std::uint8_t {
  Default,
  PointingHand,
  Text,
  Grab,
  Grabbing,
  ResizeHorizontal,
  ResizeNeSw,
  ResizeNwSe,
  ResizeVertical,
  ResizeAll,
  NotAllowed,
  Hidden,
};

// The window's icon for the toolkit's: the four resizes and the hands have their own, anything
// else (the hidden icon too) is the default arrow.
[[nodiscard]] WindowIcon window_icon(ToolkitIcon icon) noexcept;

class SystemCursor {
 public:
  // Grab, then the restoring move, then visibility, each only when asked or changed.
  void apply(CursorWindow& window, const ui::CursorRequest& request);
  // Sets the window's icon when the toolkit's differs from the one last set.
  void show_icon(CursorWindow& window, ToolkitIcon icon);

  [[nodiscard]] bool grabbed() const noexcept { return grabbed_; }
  [[nodiscard]] bool visible() const noexcept { return visible_; }
  [[nodiscard]] ToolkitIcon icon() const noexcept { return icon_; }

 private:
  bool grabbed_ = false;
  bool visible_ = true;
  bool grab_failure_logged_ = false;
  ToolkitIcon icon_ = ToolkitIcon::Default;
};

}  // namespace vey_client::play::ui_step
