/*
 * Turns the picture's own records into the renderer's scene changes and appends them to the list
 * the caller passes in. The conversions at the top only compute a value; the functions below them
 * call these where the two sides' types differ and otherwise hand the fields over as they are.
 * Nothing here keeps state, reads what is already in the list or merges changes, so the order of
 * the calls is the order of the list.
 */
#include "vey-client/src/play/picture/changes.hpp"

namespace vey_client::play::picture {

// The word is the position of the held alternative in the protocol's variant, so reordering or
// inserting alternatives there changes the numbers the scene gets.
std::uint32_t why_word(const vey_protocol::MissileGoneWhy& why) { return static_cast<std::uint32_t>(why.index()); }

// The laser's first value that may be zero: a class without a laser takes 0 in the scene, so the
// figure must read 0 as "no effect" too.
float laser_figure(const vey_protocol::Laser& laser) { return laser.laser_value_2.get(); }

vey_protocol::Team team_of(std::uint8_t team) { return team == 0 ? vey_protocol::Team::Alpha : vey_protocol::Team::Bravo; }

scene::SceneChain scene_chain(const Salvo& salvo) {
  std::optional<scene::FrozenMotion> freeze;
  if (salvo.freeze) freeze = scene::FrozenMotion{salvo.freeze->first, salvo.freeze->second};
  // The kind is carried over by number, so both enums must give the same kind the same value; the
  // cast compiles even if they drift apart.
  return scene::SceneChain{.kind = static_cast<scene::SceneChain::Kind>(salvo.kind),
                           .freeze = freeze,
                           .chain = salvo.chain,
                           .tick = salvo.tick,
                           .class_id = salvo.class_id,
                           .team = team_of(salvo.team),
                           .target = salvo.target};
}

scene::Flying scene_flying(const catch_up::Flying& flying) {
  std::optional<scene::FrozenMotion> freeze;
  // Both the flag and the value are needed: a freeze the catch-up holds but has not marked as
  // attached is left out.
  if (flying.attached && flying.freeze) freeze = scene::FrozenMotion{flying.freeze->first, flying.freeze->second};
  return scene::Flying{.freeze = freeze,
                       .launcher = flying.launcher,
                       .state = flying.state,
                       .missile = flying.missile,
                       .chain = flying.chain,
                       .target = flying.target,
                       .at = flying.at,
                       .class_id = flying.class_id,
                       .team = team_of(flying.team),
                       .launch_tick = flying.launch_tick};
}

void ship_appeared(SceneChanges& changes, const vey_protocol::ShipAppears& record) {
  changes.push_back(scene::ShipAppeared{record});
}
void ship_moved(SceneChanges& changes, ShipId ship, const ShipMotion& motion) {
  // The change is dated with the motion's own tick.
  changes.push_back(scene::ShipMoved{ship, motion.tick, motion});
}
void ship_gone(SceneChanges& changes, const ShipEndOf& end, ShipId ship, Tick tick) {
  scene::ShipEnd scene_end = scene::ship_end::Ended{};
  if (std::holds_alternative<ship_end_of::OutOfSight>(end)) {
    scene_end = scene::ship_end::OutOfSight{};
  } else if (const auto* with = std::get_if<ship_end_of::OutOfSightWith>(&end)) {
    // The frozen motion is dated with the gone record's tick, while the motion inside keeps its
    // own: a motion of tick 90 and an end at tick 100 give a freeze at 100 holding the motion of
    // 90.
    scene_end = scene::ship_end::OutOfSightWith{scene::FrozenMotion{tick, with->motion}};
  }
  changes.push_back(scene::ShipGone{scene_end, ship, tick});
}
void chain_launched(SceneChanges& changes, const Salvo& salvo) {
  changes.push_back(scene::ChainLaunched{scene_chain(salvo)});
}
void missile_launched(SceneChanges& changes, const flight::Launched& launched) {
  changes.push_back(scene::MissileLaunched{launched.missile, launched.id, launched.launcher});
}
void volley_flying(SceneChanges& changes, const catch_up::Flying& flying) {
  changes.push_back(scene::VolleyFlying{scene_flying(flying)});
}
void missile_burnout(SceneChanges& changes, MissileId missile, Tick tick) {
  changes.push_back(scene::MissileBurnout{missile, tick});
}
void missile_lock_break(SceneChanges& changes, ShipId ship, Tick tick, const ShipMotion& motion) {
  changes.push_back(scene::MissileLockBreak{ship, tick, motion});
}
// The reason is a plain number, so a caller can pass kLauncherGoneWhy, a scene constant, as well
// as a result of why_word.
void missile_gone(SceneChanges& changes, std::uint32_t why, MissileId missile, Tick tick) {
  changes.push_back(scene::MissileGone{why, missile, tick});
}
void pd_fired(SceneChanges& changes, const vey_protocol::PdFire& fire, Tick tick) {
  changes.push_back(scene::PdFired{fire, tick});
}
void beam_shot(SceneChanges& changes, Tick tick, const vey_protocol::BeamShot& shot) {
  changes.push_back(scene::BeamShot{tick, shot.mount, shot.target, shot.flag});
}
void class_weapons(SceneChanges& changes, ClassId class_id, const vey_protocol::ShipClass& ship_class) {
  std::optional<float> laser;
  // Stays empty for a class without a laser, while a laser whose figure is zero gives a present 0.
  if (ship_class.laser) laser = laser_figure(*ship_class.laser);
  changes.push_back(scene::ClassWeapons{ship_class.launcher, laser, ship_class.point_defence, class_id});
}
void class_model(SceneChanges& changes, scene::KindId kind, ClassId class_id) {
  changes.push_back(scene::ClassModel{kind, class_id});
}

}  // namespace vey_client::play::picture
