#pragma once
// What the camera rig reads and keeps of the UI state's pointer records: the last left press, and
// the anchor of a camera drag, which holds the pointer while it lasts.
#include <cstdint>

namespace vey_client::play::ui::camera {

// The kind byte of a press that landed on nothing; kind 0 is a waypoint handle.
inline constexpr std::uint8_t kPressedNothing = 255;

// The UI state's last left press, and the pointer now.
struct Press {
  std::uint8_t kind = kPressedNothing;  // of the item under the pointer at the press
  bool left = false;                    // a left press is recorded
  float press_x = 0;
  float press_y = 0;
  float x = 0;  // the pointer now
  float y = 0;
  bool alt = false;
};

// Where the crosshair of a camera drag is, and the drag's kind. No anchor: no drag.
struct DragAnchor {
  enum class Kind : std::uint8_t { Rotating = 0, Panning = 1 };
  float x = 0;
  float y = 0;
  Kind kind = Kind::Rotating;
  friend bool operator==(const DragAnchor&, const DragAnchor&) = default;
};

}  // namespace vey_client::play::ui::camera
