#pragma once
// Group marks: ships whose marks crowd together on screen are shown as one group mark, and so are
// volleys of missiles. Once a frame, right after the mark separation, the frame turns the (member,
// root) pairs into its ship and volley groups; picking asks for a mark's box, the group label for
// the breakdown, the spread outline and the members' screen points, and the camera's focus on a
// group for the framing distance.
//
//   groups::groups(ui.labels.groups, ui.labels.push, label_groups, pairs);  // Push's pairs while it runs
//   groups::volley_groups(ui.labels.volley_groups, label_groups, volley_pairs);
//   if (auto box = groups::mark_box(group, view, camera, time)) …
//   const std::string text = groups::breakdown(group, view, time.tick);   // "Frigate ×3 · Scout ×1 · shields 87%"
//
// Nothing fails: a group whose members cannot be placed has no box, no outline and no place;
// members that are not seen are not counted. Member counts are 32-bit and a mean is taken only
// over at least one member, so a group of any size gives a finite box. Main thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "protocol/src/ids.hpp"
#include "shader-common/src/units.hpp"
#include "shader-common/src/view.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"
#include "vey-client/src/play/ui/push.hpp"
#include "vey-render/src/face/readbacks.hpp"
#include "vey-render/src/face/ui.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {

class PictureView;

// One group mark of ships: its members ascending (at least two), named by its root, a member (the
// smallest one in groups made by the mark separation).
struct Group {
  std::vector<vey_protocol::ShipId> members;
  vey_protocol::ShipId root;
  friend bool operator==(const Group&, const Group&) = default;
};

// One group mark of volleys, named by the root volley's missile.
struct VolleyGroup {
  std::vector<vey_protocol::MissileId> members;
  vey_protocol::MissileId root;
  friend bool operator==(const VolleyGroup&, const VolleyGroup&) = default;
};

// A screen rectangle of a group's mark, in points.
struct MarkBox {
  float min_x, min_y, max_x, max_y;
  friend bool operator==(const MarkBox&, const MarkBox&) = default;
};

}  // namespace vey_client::play::ui

namespace vey_client::play::ui::groups {

using vey_shader_common::GridPos;
using vey_shader_common::vec2;

// The ship groups, from the mark separation's pairs while it runs, else the GPU's ship pairs; and
// the volley groups, always from the GPU's volley pairs. Each in place of `out`, each group reusing
// the room of the group before it at its index; `pairs` is scratch room kept by the caller. A
// steady frame allocates nothing.
void groups(std::vector<Group>& out, const push::Push& push, const vey_render::labels::LabelGroups& gpu,
            std::vector<vey_render::labels::ShipPair>& pairs);
void volley_groups(std::vector<VolleyGroup>& out, const vey_render::labels::LabelGroups& gpu,
                   std::vector<vey_render::labels::VolleyPair>& pairs);

// The box of a ship group's mark: the icon of its most numerous class centred on the members' mean
// screen point, the other classes' icons and the count to its right. None when no member projects
// or none is seen.
[[nodiscard]] std::optional<MarkBox> mark_box(const Group& group, const PictureView& view,
                                              const vey_shader_common::View& camera, vey_render::view::RenderTime time);
// The places of the frame's volleys that are members of the group (members without a volley skipped).
[[nodiscard]] std::vector<GridPos> volley_places(const VolleyGroup& group,
                                                 std::span<const vey_render::missiles::Volley> volleys);
// The box of a volley group's mark for its members' places and live missiles; none when no place projects.
[[nodiscard]] std::optional<MarkBox> volley_mark_at(std::span<const GridPos> places, std::uint64_t missiles,
                                                    const vey_shader_common::View& camera);
[[nodiscard]] std::optional<MarkBox> volley_mark_box(const VolleyGroup& group,
                                                     std::span<const vey_render::missiles::Volley> volleys,
                                                     const vey_shader_common::View& camera);

// The breakdown of a group by class, most numerous first: "{} ×{}" joined by " · ", then the
// mean shield of the members with health as " · shields {}%".
[[nodiscard]] std::string breakdown(const Group& group, const PictureView& view, std::uint64_t render_tick);

// The convex hull of the points by the monotone chain, collinear points dropped, in order round
// the hull (repeats dropped; fewer than three distinct points come back sorted).
[[nodiscard]] std::vector<vec2> hull(std::span<const vec2> points);

struct LineShape {
  pass::Vec2 from;
  pass::Vec2 to;
  pass::Stroke stroke;
  friend bool operator==(const LineShape&, const LineShape&) = default;
};
// The spread outline of the points: their hull, each corner moved `grow` points away from `centre`,
// as line segments round it; one segment for two corners, nothing for fewer.
[[nodiscard]] std::vector<LineShape> spread_shapes(std::span<const vec2> points, pass::Stroke stroke, vec2 centre,
                                                   float grow);

// The members' screen points in member order, for those drawn and in front of the camera (no offsets).
[[nodiscard]] std::vector<vec2> true_points(const Group& group, const PictureView& view,
                                            const vey_shader_common::View& camera, vey_render::view::RenderTime time);
// The members' drawn places on the grid, in member order; members not drawn or off the grid skipped.
[[nodiscard]] std::vector<GridPos> ship_places(const Group& group, const PictureView& view,
                                               const vey_shader_common::View& camera, vey_render::view::RenderTime time);
// The first place moved by the mean offset of all places from it; none for no places or off the grid.
[[nodiscard]] std::optional<GridPos> centre_of(std::span<const GridPos> places);

// The camera distance that frames the places round `centre`: far enough that every place fits in
// 80 % of the view, and that the closest pair across the line of sight stands `spacing` points
// apart. `rotation` is the camera's quaternion, `fov` its vertical field of view in radians. None
// for fewer than two places or a closest pair that is not a finite number.
[[nodiscard]] std::optional<float> frame_distance(std::span<const GridPos> places, GridPos centre,
                                                  vey_shader_common::vec4 rotation, float width, float height,
                                                  float fov, float spacing);

}  // namespace vey_client::play::ui::groups
