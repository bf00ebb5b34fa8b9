#pragma once
// What the in-match UI asks of the system cursor for one frame: locked and hidden while a camera
// drag holds the pointer, and moved back to a place when the drag ends.
#include <optional>

#include "vey-client/src/play/ui/frame_state.hpp"

namespace vey_client::play::ui {

struct CursorRequest {
  std::optional<Point> restore;  // move the cursor here now (logical pixels)
  bool grab = false;
  bool visible = true;
  friend bool operator==(const CursorRequest&, const CursorRequest&) = default;
};

// The request of a frame in which the in-match UI doesn't run: free, shown, left where it is.
inline constexpr CursorRequest kFreeCursor{};

}  // namespace vey_client::play::ui
