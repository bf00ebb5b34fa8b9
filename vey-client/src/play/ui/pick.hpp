#pragma once
// What lies under the cursor in the match view: the hit test and the handle search. The frame
// calls both once a frame and once per pointer move, and keeps the results as the hover.
//
//   ui.hover.under = pick::hit(projection, marks, volleys, {push, groups, volley_groups}, x, y, time,
//                        selected_ship, view);
//   ui.hover.handle = pick::handle(marks, selected_ship, draft_point, x, y);
//
// The hit test looks in this order and stops at the first stage that finds something: waypoint
// handles within 10 px; marks (ships, group marks, volley groups, volleys, the least score
// winning, ties to the earlier); path legs near the pointer; last the rocks along the pointer ray,
// tested against their bounding spheres first and against their triangles nearest first. Scores
// are screen pixels less a kind's bonus (4 for ships and groups, 8 for volleys), the distance
// along the ray in metres for rocks. The ships are placed and projected from the frame's drawn
// places when the view lends them, the volleys from the frame's `ProjectedVolleys`: the answers
// are those of projecting them anew. Nothing here changes the match or the UI state.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "protocol/src/asset_name.hpp"
#include "protocol/src/ids.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-client/src/play/picture/asset_tables.hpp"
#include "vey-client/src/play/picture/scene_field.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/hover/under.hpp"
#include "vey-client/src/play/ui/item.hpp"
#include "vey-client/src/play/ui/marks.hpp"
#include "vey-client/src/play/ui/projected_volleys.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {
class PictureView;
}

namespace vey_client::play::ui::pick {

// The mark-separation state and the frame's group marks; the frame's volleys on its screen when
// it made them (the volleys are otherwise projected anew).
struct MarksContext {
  const Push& push;
  std::span<const Group> groups;
  std::span<const VolleyGroup> volley_groups;
  const ProjectedVolleys* volley_marks = nullptr;
};

using HandleId = std::pair<vey_protocol::ShipId, std::uint8_t>;

// What lies under the pointer (x, y), or none.
[[nodiscard]] std::optional<Under> hit(const camera::Projection& frame, const Marks& marks,
                                       std::span<const ShownVolley> volleys, const MarksContext& context, float x,
                                       float y, vey_render::view::RenderTime time,
                                       std::optional<vey_protocol::ShipId> selected, const PictureView& view);

// The waypoint handle under the pointer: the nearest within 10 px, 3 px nearer for the preferred
// ship's handles; `excluded` never counts.
[[nodiscard]] std::optional<HandleId> handle(const Marks& marks, std::optional<vey_protocol::ShipId> preferred,
                                             std::optional<HandleId> excluded, float x, float y);

// The unit direction of the pointer ray from the camera through (x, y); zero when the view
// cannot give one.
[[nodiscard]] vey_shader_common::vec3 pointer_ray(const camera::Projection& frame, float x, float y);

// The rocks a ray meets: the field's spheres, placements and rock kinds with their loaded shapes.
struct RockField {
  std::span<const picture::Sphere> spheres;
  std::span<const vey_asset::field::RockPlacement> placements;
  std::span<const vey_protocol::AssetName> kinds;
  const std::map<vey_protocol::AssetName, std::shared_ptr<const picture::RockShape>>& shapes;
};

// The first rock along the ray from `start` along the unit `direction`, with its distance in
// metres: spheres the ray enters are tried nearest entry first, and the walk stops at the first
// sphere that starts beyond the best hit.
[[nodiscard]] std::optional<std::pair<std::uint32_t, float>> first_rock(const RockField& field,
                                                                        vey_shader_common::GridPos start,
                                                                        vey_shader_common::vec3 direction);

// The item of a ship, a rock or a volley under the cursor; none for the other kinds.
[[nodiscard]] std::optional<Item> item_of(const Under& under);

}  // namespace vey_client::play::ui::pick
