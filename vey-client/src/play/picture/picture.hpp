#pragma once
// The match picture: the client's own model of the running match. It is opened from the server's
// welcome and then changed only by batches of tick-stamped stream records, applied in arrival
// order under the newest-tick rule (each piece of state keeps the tick of the record that set it,
// so a late record never overwrites newer state). Whatever the renderer must see is queued as a
// scene change in `contents.changes`, which the game root drains once per step.
//
//   auto picture = Picture::open(gpu, welcome, tick, layout, tables);   // or a PictureFailure
//   VEY_TRY(picture->apply(batch, orders, tables.kinds, now, tables.bodies), …);
//   scene.apply(std::exchange(picture->contents.changes, {}));
//
// Everything runs on the main thread but the missile catch-up at the end of `apply`, which runs on
// the data-parallel pool and returns before `apply` does.
#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "protocol/src/records.hpp"
#include "vey-client/src/play/picture/asset_tables.hpp"
#include "vey-client/src/play/picture/changes.hpp"
#include "vey-client/src/play/picture/kept.hpp"
#include "vey-client/src/play/picture/lobby.hpp"
#include "vey-client/src/play/picture/missiles.hpp"
#include "vey-client/src/play/picture/orders.hpp"
#include "vey-client/src/play/picture/picture_failure.hpp"
#include "vey-client/src/play/picture/render_scene.hpp"
#include "vey-client/src/play/picture/scene_field.hpp"
#include "vey-client/src/play/picture/ships.hpp"
#include "vey-client/src/play/picture/unplaced.hpp"
#include "vey-common/src/parallel/pool.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::picture {

// The render clock at an instant: a tick and the fraction of the next one.
using RenderTime = vey_render::view::RenderTime;

// A piece of match state that keeps the tick of the newest record that set it; ordered by
// variant, then id.
struct StateKey {
  enum class Variant : std::uint8_t { Settings, Classes, Player, Health, Standing, Turn, Magazine, Score };
  Variant variant;
  std::uint64_t id = 0;  // the player or ship; 0 for the two keys without one
  friend constexpr auto operator<=>(const StateKey&, const StateKey&) = default;
};

// How a ship ended, in the order of the ship-end record's variants.
enum class ShipEndKind : std::uint8_t { DestroyedByPlayer = 0, Removed = 1, PlayAreaEdge = 2 };

// One of the viewer's own ships that ended while in the picture, for the UI's toast.
struct LostShip {
  ShipEndKind end_kind;
  std::uint64_t end_value;   // the player credited for DestroyedByPlayer, else 0
  std::uint16_t number;
  vey_protocol::ClassId class_id;
  friend bool operator==(const LostShip&, const LostShip&) = default;
};

// The viewer's side of a match end: its team's bit, or why there is none.
enum class EndTeam : std::uint8_t {
  Alpha = 0,
  Bravo = 1,
  NoTeam = 2,      // the viewer had no team when the match ended
  NotEnded = 255,  // the match has not ended
};

// The match's end as the banner shows it.
struct MatchEnd {
  std::uint64_t first_word = 0;  // the ending status's first word
  std::optional<vey_protocol::MatchResult> result;
  EndTeam team = EndTeam::NotEnded;
  friend bool operator==(const MatchEnd&, const MatchEnd&) = default;
};

struct Contents {
  // The contents as the welcome at `tick` states them; everything else starts empty.
  Contents(const vey_protocol::Welcome& welcome, Tick tick);

  KeptSecond kept;
  vey_protocol::MatchSettings settings;
  vey_protocol::ShownClasses classes;  // a class's ClassId is its index; carries the station class
  Missiles missiles;
  SceneChanges changes;
  std::vector<LostShip> lost;  // the UI takes the whole list once a frame
  MatchEnd ended;
  vey_protocol::MatchStatus status;
  Tick status_tick;
  PlayerId viewer;
  std::map<StateKey, Tick> newest;
  Ships ships;
  Lobby lobby;
  UnplacedCounts unplaced;
  std::map<PlayerId, vey_protocol::Score> scores;

  // Clears the pending changes and re-states everything the scene keeps: the classes' weapons,
  // the class models, then every ship in the picture.
  void refill(std::span<const scene::ClassModel> models);
};

// The first word of a status: its first varint (kinds 1 to 3), else 0.
[[nodiscard]] std::uint64_t first_word(const vey_protocol::MatchStatus& status);

class Picture {
 public:
  [[nodiscard]] static std::expected<Picture, PictureFailure> open(
      SceneOpener& gpu, const vey_protocol::Welcome& welcome, Tick tick,
      std::shared_ptr<const vey_asset::field::FieldLayout> layout, const AssetTables& tables);

  // Applies the records in order, then catches up the salvos launched by `now`. A shown class
  // whose model has no installed kind stops the batch there: the records before it stay applied,
  // the rest and the catch-up are not run.
  [[nodiscard]] std::expected<void, PictureFailure> apply(
      std::span<const std::pair<Tick, vey_protocol::StreamRecord>> batch, orders::OrderList& orders, const Kinds& kinds,
      RenderTime now, const BodyFiles& bodies,
      vey_common::parallel::Pool* pool = vey_common::parallel::Pool::global());

  // Opens a render scene for another field; on failure the old scene and field stay.
  [[nodiscard]] std::expected<void, PictureFailure> reopen(
      SceneOpener& gpu, std::shared_ptr<const vey_asset::field::FieldLayout> layout, const AssetTables& tables);

  // The viewer's seat, from the viewer's lobby entry.
  [[nodiscard]] std::optional<vey_protocol::Seat> seat() const;
  // What the picture lends the missile table.
  [[nodiscard]] MissileContext missile_context(const BodyFiles& bodies);

  // The two objects nearest the camera at the render time, for the renderer's clip frame: none
  // unless the camera orbits. `clip` is the view's clip block (c0 … c5). Defined with the view.
  [[nodiscard]] vey_render::view::NearObjects near_objects(const AssetTables& tables,
                                                           const vey_render::view::CameraPose& pose, RenderTime time,
                                                           std::span<const float, 6> clip) const;

  [[nodiscard]] const SceneHandle* scene() const { return scene_.get(); }
  [[nodiscard]] const SceneField& field() const { return field_; }

  Contents contents;

 private:
  class Dispatch;  // applies one record of a batch
  explicit Picture(Contents contents) : contents(std::move(contents)) {}

  std::unique_ptr<SceneHandle> scene_;
  SceneField field_;
};

}  // namespace vey_client::play::picture
