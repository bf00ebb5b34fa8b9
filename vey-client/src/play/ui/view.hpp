#pragma once
// The read-only view of the match picture that the game root lends the in-match UI for one frame:
// the picture with the loaded asset tables. It answers what the UI asks of the match (free
// waypoint ids, the viewer's team, where a ship is drawn, a class's radius, which parts of a line
// are buried in rocks or stations) and, besides, gives the UI the picture's own tables.
//
//   PictureView view(picture, tables);
//   const auto id = view.waypoint_id(ship, edited);       // advances the ship's next id
//   for (auto [start, end] : view.buried(a, b)) …         // sorted, merged fractions of a–b
//
// Nothing here fails: a missing ship, row, shape, class or body file gives none, or is skipped.
// Only `waypoint_id` writes (the ship's next waypoint id), on the main thread between updates.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vey-asset/src/body.hpp"
#include "vey-client/src/play/picture/asset_tables.hpp"
#include "vey-client/src/play/picture/picture.hpp"
#include "vey-client/src/play/ui/seen.hpp"

namespace vey_client::play::ui {

class DrawnPlaces;
namespace tactical {
struct FrameLocks;
}

class PictureView {
 public:
  PictureView(picture::Picture& picture, const picture::AssetTables& tables) : picture_(picture), tables_(tables) {}

  // A waypoint id that neither the ship's path (as first seen) nor the edited waypoints use,
  // trying from the ship's next id; none when the ship is not in the ship table.
  [[nodiscard]] std::optional<std::uint8_t> waypoint_id(picture::ShipId ship, std::span<const vey_protocol::Waypoint> edited);
  [[nodiscard]] std::optional<vey_protocol::Team> team() const;
  // Where the render scene draws the ship, relative to `origin`; none without a moving row. Read
  // from the lent drawn places when they were built from `origin` at `time`.
  [[nodiscard]] std::optional<picture::DrawnShip> drawn(picture::ShipId ship, vey_shader_common::GridPos origin, picture::RenderTime time) const;
  // Lends the frame's drawn places, which `drawn` and `screen_mark` then read; none to stop. The
  // lender keeps them alive and unchanged until it lends none again.
  void lend(const DrawnPlaces* places) { drawn_places_ = places; }
  [[nodiscard]] const DrawnPlaces* drawn_places() const { return drawn_places_; }
  // Every ship the viewer sees, the viewer's own first (as `Ships::seen_all` gives them): the
  // frame's list while one is lent, so a frame walks the ship table once; else walked afresh into
  // a list the view keeps until it goes (a pass run alone, a test), so an earlier answer stays put.
  [[nodiscard]] std::span<const picture::SeenShip> seen_ships() const;
  // Lends the frame's seen ships, which `seen_ships` then gives; none to stop. The lender keeps
  // them alive and unchanged until it lends none again.
  void lend_seen(const std::vector<picture::SeenShip>* seen) { seen_ = seen; }
  // Lends the frame's enemy locks, which the panels, labels and lock marks then read in place of
  // making their own; none to stop. The lender keeps them alive and unchanged until it lends none.
  void lend_locks(const tactical::FrameLocks* locks) { locks_ = locks; }
  [[nodiscard]] const tactical::FrameLocks* lent_locks() const { return locks_; }
  // Whether the viewer sees the ship and owns it (as `Ships::seen` tells): a search of the lent
  // seen ships' own part while they are lent (it is in id order), else the ship table's answer.
  [[nodiscard]] bool viewer_owns(picture::ShipId ship) const;
  // The lent seen ships' own part (in id order), found once for a caller that asks `viewer_owns`
  // of many ships; none while no list is lent.
  [[nodiscard]] std::optional<std::span<const picture::SeenShip>> lent_own() const;
  // `viewer_owns`, searching `own` (what `lent_own` gave, in this frame) when there is one.
  [[nodiscard]] bool viewer_owns(picture::ShipId ship, const std::optional<std::span<const picture::SeenShip>>& own) const;
  // The hull radius of the class's asset, in metres.
  [[nodiscard]] std::optional<float> radius_m(vey_protocol::ClassId class_id) const;
  // The parts of the line a–b inside rocks and stations, as sorted, merged fractions of the line.
  [[nodiscard]] picture::LineParts buried(vey_shader_common::GridPos a, vey_shader_common::GridPos b) const;
  // The field the scene was opened for.
  [[nodiscard]] const vey_asset::field::FieldLayout* field_layout() const { return picture_.field().layout.get(); }

  [[nodiscard]] const picture::Picture& picture() const { return picture_; }
  [[nodiscard]] const picture::Contents& contents() const { return picture_.contents; }
  // The viewer's ships lost since the last call, taken whole: the picture's list is left empty.
  [[nodiscard]] std::vector<picture::LostShip> take_lost() { return std::exchange(picture_.contents.lost, {}); }
  [[nodiscard]] const picture::AssetTables& tables() const { return tables_; }
  // The loaded asset tables: body files, hull shapes, rock shapes and model kinds.

 private:
  picture::Picture& picture_;
  const picture::AssetTables& tables_;
  const DrawnPlaces* drawn_places_ = nullptr;
  const std::vector<picture::SeenShip>* seen_ = nullptr;
  const tactical::FrameLocks* locks_ = nullptr;
  mutable std::deque<std::vector<picture::SeenShip>> walked_;  // a deque: earlier lists never move
};

static_assert(ui::Seen<PictureView>);

// The part of the line a–b inside a capsule whose axis is the x axis turned by `rotation`,
// centred at `centre`, as fractions of the line; none when the line misses it.
[[nodiscard]] std::optional<std::pair<float, float>> capsule_part(vey_shader_common::GridPos a,
                                                                  vey_shader_common::GridPos b,
                                                                  vey_shader_common::GridPos centre,
                                                                  vey_shader_common::vec4 rotation,
                                                                  vey_asset::body::Capsule capsule);
// Sorts the pairs by start and merges those that overlap or touch; pairs that are not numbers are left out.
[[nodiscard]] picture::LineParts merged(picture::LineParts parts);

struct NearQuery {
  float reach_m;  // the orbit distance × the larger of the clip block's c1 and c3
  std::vector<vey_render::view::NearCandidate> candidates;  // rocks in placement order, then ships in id order
};

// The candidates for the objects nearest the camera: each rock placement with its sphere, then each
// ship in the picture with a motion whose class has a body file, with the class's capsule. Empty
// when the camera doesn't orbit. `clip` is the view's clip block (c0 … c5).
[[nodiscard]] std::optional<NearQuery> near_query(const picture::Picture& picture, const picture::AssetTables& tables,
                                                  const vey_render::view::CameraPose& pose,
                                                  std::span<const float, 6> clip);

}  // namespace vey_client::play::ui
