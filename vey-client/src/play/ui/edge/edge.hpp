#pragma once
// The notes panel's line for an own ship outside the play area: which sides it is past, the way
// back in, and how long until edge damage starts (or that it has).
//
//   if (auto line = edge::edge_line(ship, run, view, time)) panel.line(line->text, line->colour);
//
// "Frigate 2: past the 090° edge · back in 270° 0°, 1.2 km · edge damage in 4.0 s"
//
// The runs come from the frame's edge watch (one per own ship outside, in ship id order); the line
// is made afresh every frame from the run and the render time.
#include <optional>
#include <string>
#include <string_view>

#include "protocol/src/ids.hpp"
#include "vey-client/src/play/ui/frame_state.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {
class PictureView;
}

namespace vey_client::play::ui::edge {

// While the grace lasts, and once the damage has started.
inline constexpr std::string_view kTakingDamage = "taking edge damage";
inline constexpr std::string_view kSidesJoin = " and the ";

struct EdgeLine {
  std::string text;
  pass::Premul colour;
  friend bool operator==(const EdgeLine&, const EdgeLine&) = default;
};

// The ship's line at the render time; none without a field, or when the damage tick can't be
// represented.
[[nodiscard]] std::optional<EdgeLine> edge_line(vey_protocol::ShipId ship, const EdgeRun& run, const PictureView& view,
                                                vey_render::view::RenderTime time);

}  // namespace vey_client::play::ui::edge
