#pragma once
// "ui.derived": what the frame works out from its view before the panels, labels and overlays read
// it: the drawn courses, the pick state's look, the course marks for the next frame's hover, the
// reference plane with its range rings, the path legs and the stretches of them buried in rocks
// or stations. The record lives in the frame's lists (lists.hpp) so that its lists keep their room.
//
//   steps::derive(ui, ui.watch.burial, in, projection, own, frame_marks, derived);
//   for (const BuriedLine& line : derived.buried) …
//
// Nothing here fails: whatever can't be placed is left out. Main thread only.
#include <optional>
#include <span>
#include <vector>

#include "vey-client/src/play/ui/buried/buried.hpp"
#include "vey-client/src/play/ui/tactical/courses.hpp"
#include "vey-client/src/play/ui/tactical/rings.hpp"
#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui::frame {

// One buried stretch of a ship's path leg, in world positions.
struct BuriedLine {
  vey_protocol::ShipId ship;
  vey_shader_common::GridPos from;
  vey_shader_common::GridPos to;
  friend bool operator==(const BuriedLine&, const BuriedLine&) = default;
};

struct Derived {
  std::vector<tactical::Drawn> courses;  // the viewer's own first
  // The pixel of each point of the path courses, in the courses' order, through the frame's
  // projection: none where a point lies nearer than the near plane.
  std::vector<std::optional<vey_shader_common::vec2>> path_pixels;
  std::optional<PickLook> look;
  // The reference plane (its centre and kind, the ring step) and its rings, plane rings first.
  tactical::RingSet rings;
  std::optional<vey_protocol::ShipId> plane_ship;  // the ship the plane is centred on, for kinds 0 and 3
  std::vector<tactical::Leg> legs;
  std::vector<BuriedLine> buried;
  // The legs `buried` was made from, and the burial cache's clears then; none before the first.
  std::vector<tactical::Leg> buried_legs;
  std::optional<std::uint64_t> buried_clears;
  // The courses and the projection the course marks and `path_pixels` were made from; none before
  // the first. The marks are the same again while both are: the path courses' ships, drawn places
  // and points, and the projection by `same_pixels`; `legs` while the courses are.
  std::vector<tactical::Drawn> marked_courses;
  std::optional<camera::Projection> marked_through;
};

// The buried stretches of `legs` in world positions, in leg order, through the burial cache (the
// picture's test of the field's rocks and the stations for a leg it holds no entry of). A stretch
// whose end would leave the grid is skipped.
void buried_lines(const PictureView& view, std::span<const tactical::Leg> legs, buried::BuriedLegs& cache,
                  std::vector<BuriedLine>& lines);

}  // namespace vey_client::play::ui::frame

namespace vey_client::play::ui::frame::steps {

// "ui.derived", into `derived` and this frame's course marks `marks`; `own` is the viewer's seen
// ships, the leading run of the frame's seen list. It reads the UI state and writes only the burial
// cache (the watch's), which its buried lines go through.
// `derived` and `marks` go together from call to call: while the path courses and the projection's
// pixels are those they were made from, the marks and the path pixels are left as they stand, and
// the legs and buried lines while the path courses are (which is what making them anew would
// give), so a caller hands in the same two records every frame, or a new `Derived` with any marks.
void derive(const Ui& ui, buried::BuriedLegs& burial, const FrameIn& in, const camera::Projection& projection,
            std::span<const picture::SeenShip> own, Marks& marks, Derived& derived);

}  // namespace vey_client::play::ui::frame::steps
