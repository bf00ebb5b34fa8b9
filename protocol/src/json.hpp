/*
 * Gives the protocol's types the describe overloads from which the describing library makes JSON
 * or debug text. Each overload stands in the namespace of the type it takes, where
 * argument-dependent lookup finds it, and states only the type's shape: a record, a newtype, a
 * variant with named fields, a variant with one payload or a plain name. Members are handed on as
 * values, so a nested protocol type appears in the form that its own overload gives it. The return
 * types are deduced, so a caller needs these bodies and not just declarations.
 */
#pragma once
// The JSON and debug forms of the protocol's values, for logs and failure reports, through the
// team's describe mechanism:
//
//   compact(vey_common::error::json(decode_error))   → {"kind":"OutOfRange","offset":17}
//   vey_common::error::debug_text(decode_error)        → DecodeError { kind: OutOfRange, offset: 17 }
//   compact(json(order))  → {"command":{"Lock":300},"ship":7}
//
// Variants with a payload are an object with one key, the variant's name; variants without one are
// their name as a string; an absent option is null.
#include "protocol/src/asset_name.hpp"
#include "protocol/src/build_id.hpp"
#include "protocol/src/codec/decode_error.hpp"
#include "protocol/src/lobby.hpp"
#include "protocol/src/match.hpp"
#include "protocol/src/orders.hpp"
#include "protocol/src/admission.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_protocol::codec {

// The text comes from name(kind), so the spelling in logs follows that function and not the
// enumerator.
inline auto describe(DecodeErrorKind kind) { return vey_common::error::describing::unit_variant(name(kind)); }

// The using directive stays inside the body, here and below, so that short names such as field and
// record do not spill into the files that include this header.
inline auto describe(const DecodeError& error) {
  using namespace vey_common::error::describing;
  // The record's name reaches the debug text only; the JSON object holds just the fields.
  return record("DecodeError", field("kind", error.kind), field("offset", error.offset));
}

}  // namespace vey_protocol::codec

namespace vey_protocol {

inline auto describe(Refusal refusal) { return vey_common::error::describing::unit_variant(name(refusal)); }
inline auto describe(GoodbyeReason reason) { return vey_common::error::describing::unit_variant(name(reason)); }
namespace admitted {
// Uses variant and not newtype_variant, so the field's name stays in the output: player 7 gives
// {"Joined":{"player":7}} and not {"Joined":7}.
inline auto describe(const Joined& a) {
  using namespace vey_common::error::describing;
  return variant("Joined", field("player", a.player));
}
inline auto describe(const MatchInProgress& a) {
  using namespace vey_common::error::describing;
  return variant("MatchInProgress", field("player", a.player));
}
}  // namespace admitted

}  // namespace vey_protocol

namespace vey_protocol {

// One template serves every Kind and the label does not vary with it, so Id(300) alone does not
// say what it identifies; the field or variant around it must. JSON drops the label and leaves the
// bare number.
template <class Kind>
auto describe(const Id<Kind>& id) {
  return vey_common::error::describing::newtype("Id", id.value());
}
// The label is shorter than the type's name: a count of 2 reads NonZero(2) in debug text.
inline auto describe(const NonZeroU16& n) { return vey_common::error::describing::newtype("NonZero", n.value()); }
inline auto describe(const ClassId& id) { return vey_common::error::describing::newtype("ClassId", id.value); }
inline auto describe(const WaypointId& id) { return vey_common::error::describing::newtype("WaypointId", id.value); }
inline auto describe(const BuildId& id) { return vey_common::error::describing::newtype("BuildId", id.text()); }
inline auto describe(const AssetName& name) { return vey_common::error::describing::newtype("AssetName", name.text()); }
inline auto describe(Team team) { return vey_common::error::describing::unit_variant(name(team)); }
inline auto describe(RejectReason reason) { return vey_common::error::describing::unit_variant(name(reason)); }

// An array of the three wire-step integers.
inline auto describe(const WirePosition& p) { return vey_common::error::describing::newtype("WirePosition", p.wire_steps()); }
inline auto describe(const Direction& d) {
  using namespace vey_common::error::describing;
  return record("Direction", field("u", d.u), field("v", d.v));
}
// points is the budget that the cost went over: when priced finds a cost of 900 against a budget
// of 800, this shows cost 900 and points 800.
inline auto describe(const Unaffordable& u) {
  using namespace vey_common::error::describing;
  return record("Unaffordable", field("cost", u.cost), field("points", u.points));
}

namespace lobby_action {
// Debug text: ChooseTeam(Alpha), ChooseFleet([[ClassId(0), NonZero(2)]]), Ready(true), Leave.
inline auto describe(const ChooseTeam& a) { return vey_common::error::describing::newtype_variant("ChooseTeam", a.team); }
// iter() walks the fleet as pairs of class and count, so the JSON is a list of pairs and not an
// object keyed by class: two ships of class 0 give {"ChooseFleet":[[0,2]]}.
inline auto describe(const ChooseFleet& a) {
  return vey_common::error::describing::newtype_variant("ChooseFleet", a.fleet.iter());
}
inline auto describe(const Ready& a) { return vey_common::error::describing::newtype_variant("Ready", a.ready); }
// Without a payload the JSON is the plain string "Leave", whereas Ready is an object,
// {"Ready":true}.
inline auto describe(const Leave&) { return vey_common::error::describing::unit_variant("Leave"); }
}  // namespace lobby_action

namespace aim {
// Within aim, Direction means the alternative and hides the record of the same name, so the two
// overloads do not clash.
inline auto describe(const Direction& a) { return vey_common::error::describing::newtype_variant("Direction", a.direction); }
// orbit_centre has a Ship and a Rock with the same labels as these; the field that holds them, aim
// or centre, tells them apart.
inline auto describe(const Ship& a) { return vey_common::error::describing::newtype_variant("Ship", a.ship); }
inline auto describe(const Missile& a) { return vey_common::error::describing::newtype_variant("Missile", a.missile); }
inline auto describe(const Rock& a) { return vey_common::error::describing::newtype_variant("Rock", a.rock); }
}  // namespace aim

inline auto describe(const Facing& f) {
  using namespace vey_common::error::describing;
  return record("Facing", field("aim", f.aim), field("roll", f.roll));
}
inline auto describe(const Waypoint& w) {
  using namespace vey_common::error::describing;
  return record("Waypoint", field("id", w.id), field("at", w.at), field("facing", w.facing));
}
// As this is a newtype, JSON shows the waypoints themselves with no key around them.
inline auto describe(const Path& p) { return vey_common::error::describing::newtype("Path", p.waypoints()); }

namespace orbit_centre {
inline auto describe(const Ship& c) { return vey_common::error::describing::newtype_variant("Ship", c.ship); }
inline auto describe(const Rock& c) { return vey_common::error::describing::newtype_variant("Rock", c.rock); }
// The position follows the variant's name directly; the member's name, at, does not appear.
inline auto describe(const Point& c) { return vey_common::error::describing::newtype_variant("Point", c.at); }
}  // namespace orbit_centre

inline auto describe(const Slot& s) {
  using namespace vey_common::error::describing;
  return record("Slot", field("right", s.right), field("up", s.up), field("back", s.back));
}

namespace movement {
inline auto describe(const Holding&) { return vey_common::error::describing::unit_variant("Holding"); }
// This Path is the movement, which hides the newtype of the same name above; the label here is
// what marks the movement in JSON.
inline auto describe(const Path& m) { return vey_common::error::describing::newtype_variant("Path", m.path); }
inline auto describe(const Orbit& m) {
  using namespace vey_common::error::describing;
  // With three members each needs its key. The keys are strings of their own, so renaming a member
  // leaves the output as it was.
  return variant("Orbit", field("centre", m.centre), field("radius_m", m.radius_m), field("normal", m.normal));
}
inline auto describe(const Formation& m) {
  using namespace vey_common::error::describing;
  return variant("Formation", field("leader", m.leader), field("slot", m.slot));
}
// The ship is the whole payload, so ship 7 gives {"Approach":7}, while Formation keeps the keys
// leader and slot.
inline auto describe(const Approach& m) { return vey_common::error::describing::newtype_variant("Approach", m.ship); }
}  // namespace movement

inline auto describe(const MissileEngagement& e) {
  using namespace vey_common::error::describing;
  return record("MissileEngagement", field("target", e.target), field("salvo", e.salvo));
}

namespace command {
// A payload that is itself a variant nests: a holding movement reads {"Movement":"Holding"} in
// JSON and Movement(Holding) in debug text.
inline auto describe(const Movement& c) { return vey_common::error::describing::newtype_variant("Movement", c.movement); }
inline auto describe(const Facing& c) { return vey_common::error::describing::newtype_variant("Facing", c.facing); }
inline auto describe(const Laser& c) { return vey_common::error::describing::newtype_variant("Laser", c.target); }
inline auto describe(const Missiles& c) { return vey_common::error::describing::newtype_variant("Missiles", c.engagement); }
// Lock and Unlock carry the same payload, so the label alone tells them apart.
inline auto describe(const Lock& c) { return vey_common::error::describing::newtype_variant("Lock", c.target); }
inline auto describe(const Unlock& c) { return vey_common::error::describing::newtype_variant("Unlock", c.target); }
}  // namespace command

// The order of the field calls is not the order in JSON: ship is given first here, yet the example
// at the top of the file prints command first.
inline auto describe(const Order& o) {
  using namespace vey_common::error::describing;
  return record("Order", field("ship", o.ship), field("command", o.command));
}

}  // namespace vey_protocol
