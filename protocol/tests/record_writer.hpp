/*
 * Turns a record into bits through overload resolution: record() writes the variant's index as the
 * tag, std::visit picks the put() for the held type, and that one calls others down to varints,
 * fixed-width bits and floats. Ticks go through tick() instead, relative to a base. The free
 * functions wrap this in byte-aligned pieces: a record, a group of records and a payload's head.
 * The base passed to write_record() has to be the tick of the group the bytes go into, or the
 * record's ticks come back shifted.
 */
#pragma once
// Writes a decoded stream record back in its wire form: the 5-bit tag, every field with the width
// the wire tables give it (those tests/python/wire_encoder.py writes with), then zero bits to the
// next byte. The fields come in the order RecordValues lists them, by member name, and none of the
// client's decoders is used, so a record read, written and read again must list the same values.
//
//   std::vector<std::uint8_t> bytes;
//   write_record(bytes, record, group_tick);     // appends the record's bytes
//   codec::BitReader reader(bytes, group_tick);  // reads it back
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/src/codec/bit_writer.hpp"
#include "protocol/src/records.hpp"
#include "protocol/src/session/groups.hpp"

namespace vey_protocol::testing {

// Keeps a reference to the BitWriter, which must outlive it, and leaves the final padding to the
// caller. The put() bodies are compiled as if after the whole class, so overloads may call ones
// declared further down.
class RecordWriter {
 public:
  RecordWriter(codec::BitWriter& w, Tick base) : w_(w), base_(base) {}

  void record(const StreamRecord& record) {
    // The alternative's place in StreamRecord is the tag, so reordering that variant changes the
    // wire: PlayerLeft, at index 6, goes out as tag 6.
    w_.bits(record.index(), kStreamRecordTagBits);
    std::visit([&](const auto& r) { put(r); }, record);
  }

 private:
  // The difference is signed, so a tick before the base works too: with base 1000, tick 990 goes
  // out as -10.
  void tick(Tick t) { w_.signed_varint(static_cast<std::int64_t>(t - base_)); }
  void bit(bool b) { w_.boolean(b); }
  void f32(float x) { w_.bits(std::bit_cast<std::uint32_t>(x), 32); }
  void text(std::string_view s) {
    w_.varint(s.size());
    // Through unsigned char because a plain char may be signed, and byte 0xC3 would then widen to
    // a negative number.
    for (char c : s) w_.bits(static_cast<unsigned char>(c), 8);
  }
  template <class T, class F>
  void option(const std::optional<T>& o, F&& f) {
    // The presence bit is written in both cases and f runs just for a present value, so an empty
    // optional costs one bit.
    bit(o.has_value());
    if (o) f(*o);
  }
  template <class T>
  void option(const std::optional<T>& o) {
    option(o, [&](const T& v) { put(v); });
  }
  // A variant whose alternative's index is its wire kind, `bits` wide.
  template <class... Ts>
  void kind(const std::variant<Ts...>& v, unsigned bits) {
    // The index must fit in `bits`: 2 bits hold 0 to 3, 3 bits 0 to 7. Reordering the alternatives
    // changes their wire kinds.
    w_.bits(v.index(), bits);
    std::visit([&](const auto& a) { put(a); }, v);
  }

  template <class Kind>
  void put(const Id<Kind>& id) { w_.varint(id.value()); }
  void put(const NonZeroU16& n) { w_.varint(n.value()); }
  void put(const ClassId& id) { w_.varint(id.value); }
  // With just 16-bit and 32-bit integer forms, put() of a 64-bit number or a uint8_t is ambiguous
  // and does not compile. Such fields, like a score's damage, call w_.varint() or w_.bits()
  // directly.
  void put(std::uint16_t n) { w_.varint(n); }
  void put(std::uint32_t n) { w_.varint(n); }
  void put(Team team) { bit(team == Team::Bravo); }
  void put(const Strength& s) {
    put(s.hull);
    put(s.shield);
  }
  void put(const WirePosition& p) {
    const GridPos g = p.grid();
    // The grid is finer than the wire: grid 40 is wire 5, a ratio of 8. The integer division loses
    // nothing as long as the coordinate is a multiple of that ratio.
    for (std::int32_t c : {g.x, g.y, g.z}) w_.signed_varint(c / WirePosition::kStepsPerWireStep);
  }
  template <class Unit>
  void put(const Fixed<Unit>& f) {
    // The cast gives the two's complement form, of which the field takes the low bits: -64 in a
    // 17-bit velocity is 0x1FFC0. The width follows from the unit type.
    for (int c : {f.x, f.y, f.z}) w_.bits(static_cast<std::uint32_t>(c), FixedWidth<Unit>::value);
  }
  void put(const Orientation& o) {
    w_.bits(o.largest, 2);
    for (int c : o.components) w_.bits(static_cast<std::uint32_t>(c), 12);
  }
  void put(const Direction& d) {
    // To uint16_t first, so that a negative value does not widen with set high bits: -1 goes out
    // as 0xFFFF.
    w_.bits(static_cast<std::uint16_t>(d.u), 16);
    w_.bits(static_cast<std::uint16_t>(d.v), 16);
  }
  template <class V>
  void put(const ClassMap<V>& map) {
    // The count tells the reader where the map ends. A single class 0 with value 25 goes out as 1,
    // 0, 25.
    w_.varint(map.iter().size());
    for (const auto& [id, value] : map.iter()) {
      put(id);
      put(value);
    }
  }
  void put(const MountRef& m) {
    put(m.ship);
    put(m.mount);
  }

  // Motion.
  void put(const WireSegment& s) {
    // The three optional vectors cost one bit each when absent. The decoder refuses a present
    // acceleration or angular acceleration of zero, as records_test.cpp shows, so a zero there has
    // to be an empty optional.
    put(s.position);
    put(s.velocity);
    option(s.acceleration);
    option(s.angular_velocity);
    option(s.angular_acceleration);
    put(s.orientation);
  }
  void put(const WireMotion& m) {
    tick(m.from);
    put(m.segment);
  }
  void put(const ManoeuvreRecord& m) {
    put(m.position);
    put(m.velocity);
    put(m.orientation);
    put(m.angular_velocity);
    put(m.heading);
  }

  // Match and lobby.
  void put(const match_result::StationDestroyed& r) { put(r.team); }
  void put(const match_result::BothDestroyed&) {}
  void put(const match_result::TimeUp& r) { option(r.team); }
  void put(const match_result::Forfeited& r) { put(r.team); }
  void put(const match_status::NotStarted&) {}
  void put(const match_status::Starting& s) { tick(s.at); }
  void put(const match_status::Running& s) {
    tick(s.began);
    tick(s.ends);
    put(s.stations.alpha);
    put(s.stations.bravo);
    // ForfeitDue has no put() of its own, and its tick has to go through tick() to be made
    // relative.
    option(s.forfeit, [&](const ForfeitDue& f) {
      put(f.team);
      tick(f.at);
    });
  }
  void put(const match_status::Ended& s) {
    tick(s.at);
    kind(s.result, 2);
  }
  void put(const MatchStatus& s) { kind(s, 2); }
  void put(const ClockRate& c) { w_.bits(c.rate, 16); }
  void put(const MatchSettings& s) {
    text(s.field.text());
    put(s.limit);
    put(s.budget);
    put(s.prices);
  }
  void put(const seat::Lobby& s) { option(s.team); }
  void put(const seat::Playing& s) { put(s.team); }
  void put(const seat::Respawning& s) {
    put(s.team);
    tick(s.until);
  }
  void put(const seat::NextMatch& s) { option(s.team); }
  void put(const LobbyPlayer& p) {
    put(p.player);
    text(p.name.text());
    bit(p.ready);
    put(p.fleet);
    kind(p.seat, 2);
    bit(p.connected);
  }
  void put(const PlayerLeft& p) { put(p.player); }

  // Ships.
  void put(const owner::Player& o) { put(o.id); }
  void put(const owner::Station&) {}
  void put(const ShipAppears& s) {
    put(s.ship);
    put(s.class_id);
    put(s.team);
    // One bit: 0 for a player, whose id follows, 1 for a station, which adds nothing.
    kind(s.owner, 1);
    put(s.number);
  }
  void put(const ShipWhole& s) {
    put(s.ship);
    put(s.motion);
  }
  void put(const ShipChange& s) {
    put(s.ship);
    put(s.acceleration);
    put(s.angular_acceleration);
  }
  void put(const ship_end::DestroyedBy& e) { put(e.by); }
  void put(const ship_end::Removed&) {}
  void put(const ship_end::PlayAreaEdge&) {}
  void put(const ship_gone_why::Ended& e) { kind(e.end, 2); }
  void put(const ship_gone_why::Unseen& u) { option(u.motion); }
  void put(const ShipGone& g) {
    put(g.ship);
    // Kinds nest: after this bit an ended ship has a 2-bit kind for its end, an unseen one a
    // presence bit for its motion.
    kind(g.why, 1);
  }
  void put(const Health& h) {
    put(h.ship);
    put(h.strength);
    tick(h.since);
  }

  // Missiles.
  void put(const LaunchChain& c) {
    const Launch& l = c.launch;
    put(l.ship);
    // The missiles go out as a first id and a count, so a block of four from 100 is 100, 4 and not
    // four ids.
    put(l.missiles.first());
    w_.varint(l.missiles.count());
    put(l.target);
    tick(l.at);
    put(l.value);
    put(l.mount);
    put(l.direction);
    bit(l.flag);
    option(c.fuel);
  }
  void put(const MissileWhole& m) {
    put(m.missile);
    put(m.index);
    put(m.class_id);
    put(m.ship);
    put(m.position);
    put(m.velocity);
    w_.bits(static_cast<std::uint8_t>(m.phase), 3);
    tick(m.launched);
    tick(m.expires);
    option(m.fuel);
    option(m.manoeuvre);
    option(m.target_motion);
  }
  void put(const Burnout& b) { put(b.missile); }
  void put(const missile_gone_why::Kind0&) {}
  void put(const missile_gone_why::Kind1& k) { option(k.mount); }
  void put(const missile_gone_why::Kind2& k) { put(k.value); }
  void put(const missile_gone_why::Kind3&) {}
  void put(const missile_gone_why::Kind4&) {}
  void put(const MissileGone& g) {
    put(g.missile);
    // Five kinds need 3 bits, which leaves 5 to 7 unused.
    kind(g.why, 3);
  }
  void put(const LockBreak& b) {
    put(b.ship);
    put(b.motion);
  }
  void put(const lock_state::Making& m) { tick(m.tick); }
  void put(const lock_state::Held&) {}
  void put(const LockChange& c) {
    put(c.locker);
    put(c.target);
    option(c.state, [&](const LockState& s) { kind(s, 1); });
  }
  void put(const PdFire& f) {
    put(f.mount);
    option(f.series, [&](const PdSeries& s) {
      put(s.missile);
      tick(s.from);
    });
  }
  void put(const BeamShot& b) {
    put(b.mount);
    put(b.target);
    bit(b.flag);
  }

  // Orders.
  void put(const aim::Direction& a) { put(a.direction); }
  void put(const aim::Ship& a) { put(a.ship); }
  void put(const aim::Missile& a) { put(a.missile); }
  void put(const aim::Rock& a) { put(a.rock); }
  void put(const Facing& f) {
    kind(f.aim, 2);
    option(f.roll);
  }
  void put(const Waypoint& w) {
    w_.bits(w.id.value, 8);
    put(w.at);
    option(w.facing);
  }
  void put(const orbit_centre::Ship& c) { put(c.ship); }
  void put(const orbit_centre::Rock& c) { put(c.rock); }
  void put(const orbit_centre::Point& c) { put(c.at); }
  void put(const movement::Holding&) {}
  void put(const movement::Path& p) {
    w_.varint(p.path.waypoints().size());
    for (const Waypoint& w : p.path.waypoints()) put(w);
  }
  void put(const movement::Orbit& o) {
    kind(o.centre, 2);
    put(o.radius_m);
    put(o.normal);
  }
  void put(const movement::Formation& f) {
    put(f.leader);
    for (std::int32_t c : {f.slot.right, f.slot.up, f.slot.back}) w_.signed_varint(c);
  }
  void put(const movement::Approach& a) { put(a.ship); }
  void put(const MissileEngagement& e) {
    put(e.target);
    option(e.salvo);
  }
  void put(const StandingOrders& s) {
    // Five movements need 3 bits. With no facing, laser or missiles set, three zero bits end the
    // orders.
    kind(s.movement, 3);
    option(s.facing);
    option(s.laser);
    option(s.missiles);
  }
  void put(const OrderAnswer& a) {
    w_.varint(a.number);
    put(a.ship);
    if (const auto* reason = std::get_if<RejectReason>(&a.outcome)) {
      bit(true);
      w_.bits(static_cast<std::uint8_t>(*reason), 4);
    } else {
      bit(false);
      put(std::get<StandingOrders>(a.outcome));
    }
  }
  void put(const StandingChange& c) {
    put(c.ship);
    put(c.orders);
  }
  void put(const ScoreChange& c) {
    put(c.player);
    put(c.score.kills);
    put(c.score.assists);
    w_.varint(c.score.damage);
    put(c.score.lost);
  }

  // Session and own ship.
  void put(const vey_protocol::admitted::Joined& j) { put(j.player); }
  void put(const vey_protocol::admitted::MatchInProgress& m) { put(m.player); }
  void put(const vey_protocol::Admission& a) {
    // As in OrderAnswer, a set bit means refusal. Player 7 admitted to a match in progress is bit
    // 0, bit 1, then varint 7.
    if (const auto* admitted = std::get_if<vey_protocol::Admitted>(&a)) {
      bit(false);
      kind(*admitted, 1);
    } else {
      bit(true);
      bit(std::get<vey_protocol::Refusal>(a) == vey_protocol::Refusal::Full);
    }
  }
  void put(const vey_protocol::Bitrate& b) { put(b.bps); }
  void put(const OwnMagazine& m) {
    put(m.magazine.ship);
    put(m.magazine.count);
    put(m.value);
  }
  void put(const TurnChange& t) {
    put(t.ship);
    // The presence bit keeps a turn of 0 apart from no turn.
    option(t.turn, [&](std::uint8_t turn) { w_.bits(turn, 8); });
  }

  // Ship classes.
  template <class Rule>
  void put(const Ranged<Rule>& r) { f32(r.get()); }
  // No count is written, as N is part of the type.
  template <class T, std::size_t N>
  void put(const std::array<T, N>& values) {
    for (const T& v : values) put(v);
  }
  void put(const Drive& d) {
    put(d.thrust);
    put(d.thrust_share);
    put(d.drag);
    put(d.speed_cap);
    put(d.turn_rate);
    put(d.turn_acceleration);
    put(d.drive_value_7);
    put(d.drive_value_8);
  }
  void put(const class_kind::Ship& s) {
    put(s.price);
    put(s.strength);
    put(s.drive);
    put(s.steering.values);
    bit(s.steering.flag);
    put(s.locks.max_locks);
    put(s.locks.lock_value_1);
    put(s.locks.lock_value_2);
  }
  void put(const class_kind::Station& s) {
    put(s.station_value_1);
    put(s.station_value_2);
  }
  void put(const Laser& l) {
    put(l.range_m);
    put(l.reload_s);
    put(l.laser_value_1);
    put(l.laser_value_2);
    put(l.laser_value_3);
    put(l.laser_value_4);
    put(l.laser_value_5);
  }
  void put(const MissileFlight& f) {
    // Fourteen plain floats, 56 bytes, with no field types to catch a swap: the order of this list
    // is the wire order.
    for (float x : {f.boost_s, f.boost_acceleration, f.cruise_acceleration, f.cruise_lateral_limit, f.cruise_gain,
                    f.terminal_range_m, f.drag, f.fuze_m, f.lifetime_s, f.spent_grace_s, f.eject_mps, f.rise_s,
                    f.rise_acceleration, f.null_time_constant_s}) {
      f32(x);
    }
  }
  void put(const Launcher& l) {
    w_.varint(l.per_cell);
    f32(l.launcher_value_1);
    put(l.launcher_value_2);
    put(l.salvo_cap);
    put(l.launcher_value_3);
    put(l.flight);
  }
  void put(const PointDefence& p) {
    bit(p.flag);
    put(p.range_m);
    put(p.pd_value_1);
    put(p.pd_value_2);
    put(p.pd_value_3);
    put(p.pd_value_4);
  }
  void put(const ShipClass& c) {
    text(c.name.text());
    text(c.asset.text());
    put(c.class_value_1);
    kind(c.kind, 1);
    put(c.shield_regen_per_s);
    put(c.class_value_3);
    put(c.radar_range_m);
    option(c.laser);
    option(c.launcher);
    option(c.point_defence);
  }
  void put(const ShownClasses& s) {
    w_.varint(s.classes().size());
    for (const ShipClass& c : s.classes()) put(c);
  }
  void put(const Welcome& w) {
    put(w.player);
    w_.varint(w.last_order);
    // Settings, classes and status use the same put() as the records that carry them alone, tags
    // 3, 4 and 1, so a change to one of those layouts changes Welcome too.
    put(w.settings);
    put(w.classes);
    put(w.status);
  }

  codec::BitWriter& w_;
  Tick base_;
};

// Appends one record, from its tag to the zero bits that end its last byte.
inline void write_record(std::vector<std::uint8_t>& out, const StreamRecord& record, Tick base) {
  // A BitWriter per record starts it on a byte boundary, and finish() pads its end: PlayerLeft
  // with id 3 is 5 + 8 = 13 bits and takes two bytes.
  codec::BitWriter writer(out);
  RecordWriter(writer, base).record(record);
  writer.finish();
}

// Appends a payload's head: the acknowledgement if any, the flag, zero bits to the byte's end.
inline void write_head(std::vector<std::uint8_t>& out, const session::PayloadHead& head) {
  codec::BitWriter writer(out);
  // Without an acknowledgement the head is two bits, this one and the flag, and so one byte.
  writer.boolean(head.ack.has_value());
  if (head.ack) {
    writer.varint(head.ack->counter);
    writer.varint(head.ack->delay_us);
  }
  writer.boolean(head.flag);
  writer.finish();
}

// Appends a group: its tick, its length, then its records' bytes.
inline void write_group(std::vector<std::uint8_t>& out, Tick tick, const std::vector<std::uint8_t>& records) {
  codec::BitWriter writer(out);
  // Absolute, unlike the ticks inside the records, which are relative to it. The length after it
  // counts bytes, not records.
  writer.varint(tick);
  writer.varint(records.size());
  // Has to come before the insert, so that the records' bytes follow the finished head. `records`
  // must not be `out` itself, since a vector can't insert its own range.
  writer.finish();
  out.insert(out.end(), records.begin(), records.end());
}

}  // namespace vey_protocol::testing
