#pragma once
// The scene changes the picture writes for the renderer, made from the picture's own records.
// Each helper appends one change to the pending list; the renderer drains the list once a step.
//
//   SceneChanges changes;
//   ship_moved(changes, ship, motion);
//   chain_launched(changes, salvo);     // the salvo as the missile table keeps it
#include <cstdint>
#include <variant>

#include "protocol/src/records.hpp"
#include "vey-client/src/play/picture/catch_up.hpp"
#include "vey-client/src/play/picture/flight.hpp"
#include "vey-client/src/play/picture/salvo.hpp"
#include "vey-client/src/play/picture/ship_motion.hpp"
#include "vey-render/src/face/records.hpp"

namespace vey_client::play::picture {

namespace scene = vey_render::scene;
using vey_render::scene::SceneChange;
using vey_render::scene::SceneChanges;

// What a ship's end hands to the ship-gone change.
namespace ship_end_of {
struct OutOfSight {};
struct OutOfSightWith {  // with the ship's final motion, frozen at the gone record's tick
  ShipMotion motion;
};
struct Ended {};
}  // namespace ship_end_of
using ShipEndOf = std::variant<ship_end_of::OutOfSight, ship_end_of::OutOfSightWith, ship_end_of::Ended>;

// The gone reason as the scene change carries it (0 to 4).
[[nodiscard]] std::uint32_t why_word(const vey_protocol::MissileGoneWhy& why);
inline constexpr std::uint32_t kLauncherGoneWhy = scene::kLaunchedAfterLauncherGone;

// The one float of a class's laser that the scene's effects take.
[[nodiscard]] float laser_figure(const vey_protocol::Laser& laser);

// The team byte the picture keeps (0 Alpha, anything else Bravo) as the scene takes it.
[[nodiscard]] vey_protocol::Team team_of(std::uint8_t team);
[[nodiscard]] scene::SceneChain scene_chain(const Salvo& salvo);
[[nodiscard]] scene::Flying scene_flying(const catch_up::Flying& flying);

void ship_appeared(SceneChanges& changes, const vey_protocol::ShipAppears& record);
void ship_moved(SceneChanges& changes, ShipId ship, const ShipMotion& motion);
void ship_gone(SceneChanges& changes, const ShipEndOf& end, ShipId ship, Tick tick);
void chain_launched(SceneChanges& changes, const Salvo& salvo);
void missile_launched(SceneChanges& changes, const flight::Launched& launched);
void volley_flying(SceneChanges& changes, const catch_up::Flying& flying);
void missile_burnout(SceneChanges& changes, MissileId missile, Tick tick);
void missile_lock_break(SceneChanges& changes, ShipId ship, Tick tick, const ShipMotion& motion);
void missile_gone(SceneChanges& changes, std::uint32_t why, MissileId missile, Tick tick);
void pd_fired(SceneChanges& changes, const vey_protocol::PdFire& fire, Tick tick);
void beam_shot(SceneChanges& changes, Tick tick, const vey_protocol::BeamShot& shot);
void class_weapons(SceneChanges& changes, ClassId class_id, const vey_protocol::ShipClass& ship_class);
void class_model(SceneChanges& changes, scene::KindId kind, ClassId class_id);

}  // namespace vey_client::play::picture
