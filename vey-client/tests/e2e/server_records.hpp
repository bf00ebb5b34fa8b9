#pragma once
// The server's side of the records the stand-in spoke sends in the end-to-end run: a welcome, lobby
// entries, match states, clock rate and bit rate, each written field by field from the wire's
// layout (a 5-bit tag, the payload, zero bits to the next byte) without the client's decoders.
//
//   std::vector<std::uint8_t> group = welcome(tick, kViewer, NotStarted{});
//   append(group, lobby_player({.player = 8, .name = "Ana", .seat = seat::Lobby{Team::Alpha}}));
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/src/codec/bit_writer.hpp"
#include "protocol/src/lobby.hpp"
#include "protocol/src/match.hpp"
#include "protocol/src/records.hpp"
#include "protocol/src/teams.hpp"

namespace vey_client::e2e {

namespace proto = vey_protocol;

// The match the stand-in runs: field "arena", a frigate class at 300 points and the station class,
// a budget of 1000.
inline constexpr const char* kField = "arena";
inline constexpr const char* kFrigateName = "Frigate";
inline constexpr const char* kFrigateAsset = "frigate";
inline constexpr const char* kStationName = "Station";
inline constexpr const char* kStationAsset = "station";
inline constexpr std::uint16_t kFrigatePrice = 300;
inline constexpr std::uint16_t kBudget = 1000;
inline constexpr std::uint16_t kShipLimit = 20;
inline constexpr std::uint64_t kFrigateClass = 0;  // its index in the shown classes
// The stations of "arena" in metres, Alpha's and Bravo's: the camera's home at a match's start.
inline constexpr std::array<std::array<std::int64_t, 3>, 2> kStationsM{{{-10000, 0, 0}, {10000, 0, 0}}};

// What an armed frigate carries: a laser that reaches the held match's enemy from either own
// frigate (4.2 km off), and a launcher of two missiles a cell whose salvo is at most four.
inline constexpr float kLaserRangeM = 6000.0f;
inline constexpr std::uint16_t kSalvoCap = 4;

struct LobbyEntry {
  std::uint64_t player;
  std::string name;
  bool ready = false;
  std::vector<std::pair<std::uint64_t, std::uint16_t>> fleet;  // class, count (above 0), ascending
  proto::Seat seat = proto::seat::Lobby{};
  bool connected = true;
};

namespace write {

class Record {
 public:
  explicit Record(unsigned tag) : writer_(bytes_) { writer_.bits(tag, proto::kStreamRecordTagBits); }
  proto::codec::BitWriter& operator*() { return writer_; }
  std::vector<std::uint8_t> done() && {
    writer_.finish();
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  proto::codec::BitWriter writer_;
};

inline void text(proto::codec::BitWriter& w, const std::string& s) {
  w.varint(s.size());
  for (const char c : s) w.bits(static_cast<std::uint8_t>(c), 8);
}
inline void f32(proto::codec::BitWriter& w, float v) { w.bits(std::bit_cast<std::uint32_t>(v), 32); }
inline void team(proto::codec::BitWriter& w, proto::Team t) { w.bits(t == proto::Team::Bravo ? 1 : 0, 1); }
inline void optional_team(proto::codec::BitWriter& w, const std::optional<proto::Team>& t) {
  w.boolean(t.has_value());
  if (t) team(w, *t);
}
inline void strength(proto::codec::BitWriter& w, proto::Strength s) {
  w.varint(s.hull);
  w.varint(s.shield);
}

// A frigate that passes the class rules (speed, thrust and drag within the wire's ranges); unarmed
// where the run needs a fleet to buy, not a fight.
inline void frigate(proto::codec::BitWriter& w, bool armed) {
  text(w, kFrigateName);
  text(w, kFrigateAsset);
  f32(w, 1.0f);   // a class value above 0
  w.bits(0, 1);   // a ship
  w.varint(kFrigatePrice);
  strength(w, {.hull = 500, .shield = 200});
  for (const float x : {20.0f, 0.5f, 0.1f, 100.0f, 0.5f, 1.0f, 1.0f, 1.0f}) f32(w, x);  // the drive
  for (int i = 0; i < 16; ++i) f32(w, 1.0f);                                           // the steering
  w.boolean(false);
  w.varint(1);    // locks: at most one
  f32(w, 2.0f);
  f32(w, 0.5f);
  f32(w, 3.5f);   // shield regeneration
  f32(w, 0.0f);
  f32(w, 5000.0f);  // radar
  w.boolean(armed);  // the laser: range, reload, five more values within their ranges
  if (armed) {
    for (const float x : {kLaserRangeM, 1.0f, 1.0f, 0.0f, 1.0f, 0.5f, 0.0f}) f32(w, x);
  }
  w.boolean(armed);  // the launcher
  if (armed) {
    w.varint(2);  // missiles a cell
    f32(w, 5.0f);
    f32(w, 1.0f);
    w.varint(kSalvoCap);
    f32(w, 1.0f);
    // The flight: boost, accelerations, gains, ranges, drag, fuze, lifetime and the rest.
    for (const float x : {2.0f, 100.0f, 50.0f, 30.0f, 1.5f, 500.0f, 0.5f, 10.0f, 30.0f, 2.0f, 40.0f, 0.5f, 10.0f, 0.3f}) {
      f32(w, x);
    }
  }
  w.boolean(false);  // no point defence
}

inline void station(proto::codec::BitWriter& w) {
  text(w, kStationName);
  text(w, kStationAsset);
  f32(w, 1.0f);
  w.bits(1, 1);  // the station
  f32(w, 1.0f);
  f32(w, 1.0f);
  f32(w, 0.0f);
  f32(w, 0.0f);
  f32(w, 5000.0f);
  w.boolean(false);
  w.boolean(false);
  w.boolean(false);
}

inline void settings(proto::codec::BitWriter& w) {
  text(w, kField);
  w.varint(kShipLimit);
  w.varint(kBudget);
  w.varint(0);  // no price replaced
}

// Ticks go on the wire as their distance from the group's tick, `base`.
inline void tick(proto::codec::BitWriter& w, std::uint64_t base, proto::Tick t) {
  w.signed_varint(static_cast<std::int64_t>(t - base));
}

inline void status(proto::codec::BitWriter& w, std::uint64_t base, const proto::MatchStatus& s) {
  w.bits(s.index(), 2);
  if (const auto* starting = std::get_if<proto::match_status::Starting>(&s)) {
    tick(w, base, starting->at);
  } else if (const auto* running = std::get_if<proto::match_status::Running>(&s)) {
    tick(w, base, running->began);
    tick(w, base, running->ends);
    strength(w, running->stations[proto::Team::Alpha]);
    strength(w, running->stations[proto::Team::Bravo]);
    w.boolean(running->forfeit.has_value());
    if (running->forfeit) {
      team(w, running->forfeit->team);
      tick(w, base, running->forfeit->at);
    }
  } else if (const auto* ended = std::get_if<proto::match_status::Ended>(&s)) {
    tick(w, base, ended->at);
    w.bits(ended->result.index(), 2);
    if (const auto* fell = std::get_if<proto::match_result::StationDestroyed>(&ended->result)) team(w, fell->team);
    if (const auto* up = std::get_if<proto::match_result::TimeUp>(&ended->result)) optional_team(w, up->team);
    if (const auto* gave = std::get_if<proto::match_result::Forfeited>(&ended->result)) team(w, gave->team);
  }
}

}  // namespace write

inline void append(std::vector<std::uint8_t>& group, const std::vector<std::uint8_t>& record) {
  group.insert(group.end(), record.begin(), record.end());
}

// Each record that holds ticks is written for the group of tick `base`.
// `armed`: the frigate carries a laser and a launcher.
inline std::vector<std::uint8_t> welcome(std::uint64_t base, std::uint64_t player, const proto::MatchStatus& status,
                                         bool armed = false) {
  write::Record r(0);
  (*r).varint(player);
  (*r).varint(0);  // no order yet
  write::settings(*r);
  (*r).varint(2);
  write::frigate(*r, armed);
  write::station(*r);
  write::status(*r, base, status);
  return std::move(r).done();
}

inline std::vector<std::uint8_t> match_status(std::uint64_t base, const proto::MatchStatus& status) {
  write::Record r(1);
  write::status(*r, base, status);
  return std::move(r).done();
}

inline std::vector<std::uint8_t> clock_rate(std::uint16_t rate) {
  write::Record r(2);
  (*r).bits(rate, 16);
  return std::move(r).done();
}

// `base` matters only to a respawning seat.
inline std::vector<std::uint8_t> lobby_player(const LobbyEntry& e, std::uint64_t base = 0) {
  write::Record r(5);
  (*r).varint(e.player);
  write::text(*r, e.name);
  (*r).boolean(e.ready);
  (*r).varint(e.fleet.size());
  for (const auto& [id, count] : e.fleet) {
    (*r).varint(id);
    (*r).varint(count);
  }
  (*r).bits(e.seat.index(), 2);
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, proto::seat::Lobby> || std::is_same_v<S, proto::seat::NextMatch>) {
          write::optional_team(*r, s.team);
        } else if constexpr (std::is_same_v<S, proto::seat::Playing>) {
          write::team(*r, s.team);
        } else {
          write::team(*r, s.team);
          write::tick(*r, base, s.until);
        }
      },
      e.seat);
  (*r).boolean(e.connected);
  return std::move(r).done();
}

// A ship of the viewer's fleet, appearing (its class, team, owner and number).
struct ShipSpec {
  std::uint64_t ship;
  std::uint64_t class_id;
  proto::Team team;
  std::uint64_t owner;  // the owning player
  std::uint16_t number;
  std::array<std::int64_t, 3> position;  // wire units
};

inline std::vector<std::uint8_t> ship_appears(const ShipSpec& s) {
  write::Record r(7);
  (*r).varint(s.ship);
  (*r).varint(s.class_id);
  write::team(*r, s.team);
  (*r).bits(0, 1);  // a player's
  (*r).varint(s.owner);
  (*r).varint(s.number);
  return std::move(r).done();
}

// The ship at rest from the group's tick `base`: no velocity, nothing optional, the identity
// orientation (its largest component the real part, the three others 0).
inline std::vector<std::uint8_t> ship_whole(std::uint64_t base, const ShipSpec& s) {
  constexpr unsigned kVelocityBits = 17;
  constexpr unsigned kOrientationBits = 12;
  write::Record r(8);
  (*r).varint(s.ship);
  write::tick(*r, base, base);
  for (const std::int64_t c : s.position) (*r).signed_varint(c);
  for (int i = 0; i < 3; ++i) (*r).bits(0, kVelocityBits);
  for (int i = 0; i < 3; ++i) (*r).boolean(false);
  (*r).bits(3, 2);
  for (int i = 0; i < 3; ++i) (*r).bits(0, kOrientationBits);
  return std::move(r).done();
}

// A ship holding where it is: movement `Holding` (kind 0 of 3 bits), no facing, no laser target,
// no missile engagement.
inline std::vector<std::uint8_t> standing_holding(std::uint64_t ship) {
  write::Record r(21);
  (*r).varint(ship);
  (*r).bits(0, 3);
  for (int i = 0; i < 3; ++i) (*r).boolean(false);
  return std::move(r).done();
}

inline std::vector<std::uint8_t> bitrate(std::uint32_t bps) {
  write::Record r(24);
  (*r).varint(bps);
  return std::move(r).done();
}

}  // namespace vey_client::e2e
