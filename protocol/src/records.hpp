#pragma once
// Stream records: what the server tells the client about the match, tick-stamped by their group.
// A record is a 5-bit tag (0 to 26; 27 to 31 name no record) and the payload of its kind, then zero
// bits to the next byte. `codec::decode` reads one record with its padding and is the only entry
// the session uses:
//
//   codec::BitReader reader = group.reader();         // base = the group's tick
//   while (!reader.is_empty()) {
//     auto record = codec::decode(reader);            // StreamRecord or the first DecodeError
//     if (!record) { drop_datagram(record.error()); break; }
//     apply(group.tick, *record);
//   }
//
// StreamRecord's alternative index is the record's tag.
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "protocol/src/classes.hpp"
#include "protocol/src/lobby.hpp"
#include "protocol/src/match.hpp"
#include "protocol/src/orders.hpp"
#include "protocol/src/admission.hpp"
#include "protocol/src/space.hpp"

namespace vey_protocol {

using vey_shader_common::MissileVelocity;
using vey_shader_common::ShipAcceleration;
using vey_shader_common::ShipAngularAcceleration;
using vey_shader_common::ShipAngularVelocity;
using vey_shader_common::ShipVelocity;

// A motion segment. An absent optional vector means zero; a present one is never zero (a presence
// bit of 1 before three zero components is OutOfRange at that bit), so each segment has one encoding.
struct WireSegment {
  WirePosition position;
  Fixed<ShipVelocity> velocity;
  std::optional<Fixed<ShipAcceleration>> acceleration;
  std::optional<Fixed<ShipAngularVelocity>> angular_velocity;
  std::optional<Fixed<ShipAngularAcceleration>> angular_acceleration;
  Orientation orientation;

  [[nodiscard]] static codec::Decoded<WireSegment> decode(codec::BitReader& reader) noexcept;
  friend bool operator==(const WireSegment&, const WireSegment&) = default;
};

// A ship's (or a missile target's) motion segment from `from`.
struct WireMotion {
  Tick from;
  WireSegment segment;

  [[nodiscard]] static codec::Decoded<WireMotion> decode(codec::BitReader& reader) noexcept;
  friend bool operator==(const WireMotion&, const WireMotion&) = default;
};

// A ship's state that a missile's launch refers to.
struct ManoeuvreRecord {
  WirePosition position;
  Fixed<ShipVelocity> velocity;
  Orientation orientation;
  Fixed<ShipAngularVelocity> angular_velocity;
  Direction heading;

  [[nodiscard]] static codec::Decoded<ManoeuvreRecord> decode(codec::BitReader& reader) noexcept;
  friend bool operator==(const ManoeuvreRecord&, const ManoeuvreRecord&) = default;
};

// The first record of a session.
struct Welcome {
  PlayerId player;          // the player this client is
  OrderNumber last_order;   // the last order the server has from this player
  MatchSettings settings;
  ShownClasses classes;
  MatchStatus status;

  // The number of this client's next order: last_order + 1, saturating.
  [[nodiscard]] OrderNumber next_order() const noexcept { return last_order == ~OrderNumber{0} ? last_order : last_order + 1; }
};

struct ClockRate {  // the server's ticks advance at (rate + 1) / 65536 of real time; 16 raw bits
  std::uint16_t rate;
  friend bool operator==(const ClockRate&, const ClockRate&) = default;
};

struct PlayerLeft {
  PlayerId player;
  friend bool operator==(const PlayerLeft&, const PlayerLeft&) = default;
};

struct ShipAppears {
  ShipId ship;
  ClassId class_id;     // the ship's index in the shown classes
  Team team;
  Owner owner;
  NonZeroU16 number;    // a ship's name is its class name and this number
  friend bool operator==(const ShipAppears&, const ShipAppears&) = default;
};

struct ShipWhole {
  ShipId ship;
  WireMotion motion;
  friend bool operator==(const ShipWhole&, const ShipWhole&) = default;
};

// New accelerations, in effect from the group's tick.
struct ShipChange {
  ShipId ship;
  Fixed<ShipAcceleration> acceleration;
  Fixed<ShipAngularAcceleration> angular_acceleration;
  friend bool operator==(const ShipChange&, const ShipChange&) = default;
};

// How a ship's life ended. Wire: 2-bit kind; 3 names no end.
namespace ship_end {
struct DestroyedBy {  // 0: the player credited
  PlayerId by;
  friend bool operator==(const DestroyedBy&, const DestroyedBy&) = default;
};
struct Removed {  // 1
  friend bool operator==(const Removed&, const Removed&) = default;
};
struct PlayAreaEdge {  // 2
  friend bool operator==(const PlayAreaEdge&, const PlayAreaEdge&) = default;
};
}  // namespace ship_end
using ShipEnd = std::variant<ship_end::DestroyedBy, ship_end::Removed, ship_end::PlayAreaEdge>;

// Wire: 1-bit kind; 0 the ship ended, 1 it is no longer seen (with its last motion, if any).
namespace ship_gone_why {
struct Ended {
  ShipEnd end;
  friend bool operator==(const Ended&, const Ended&) = default;
};
struct Unseen {
  std::optional<WireMotion> motion;
  friend bool operator==(const Unseen&, const Unseen&) = default;
};
}  // namespace ship_gone_why
using ShipGoneWhy = std::variant<ship_gone_why::Ended, ship_gone_why::Unseen>;

struct ShipGone {
  ShipId ship;
  ShipGoneWhy why;
  friend bool operator==(const ShipGone&, const ShipGone&) = default;
};

struct Health {
  ShipId ship;
  Strength strength;  // hull, then the stored shield
  Tick since;         // the shield regenerates from this tick

  // The ship's shield at `tick`, regained at `regen_per_s` up to `max_shield`.
  [[nodiscard]] std::uint32_t shield_at(Tick tick, std::uint32_t max_shield, float regen_per_s) const noexcept;
  friend bool operator==(const Health&, const Health&) = default;
};

struct Launch {
  ShipId ship;              // the launching ship
  MissileIdBlock missiles;
  ShipId target;
  Tick at;
  std::uint32_t value;
  MountIndex mount;
  Direction direction;
  bool flag;

  struct Wrapped {
    std::array<float, 3> direction;  // a unit vector
    bool flag;
  };
  // The launch direction as a unit vector, with the launch's flag.
  [[nodiscard]] Wrapped wrap() const noexcept;
  friend bool operator==(const Launch&, const Launch&) = default;
};

struct LaunchChain {
  Launch launch;
  std::optional<std::uint32_t> fuel;
  friend bool operator==(const LaunchChain&, const LaunchChain&) = default;
};

// The whole state of one missile in flight.
struct MissileWhole {
  MissileId missile;
  std::uint16_t index;  // its place in its launch chain
  ClassId class_id;
  ShipId ship;
  WirePosition position;
  Fixed<MissileVelocity> velocity;
  MissilePhase phase;
  Tick launched;
  Tick expires;
  std::optional<std::uint32_t> fuel;
  std::optional<ManoeuvreRecord> manoeuvre;
  std::optional<WireMotion> target_motion;
  friend bool operator==(const MissileWhole&, const MissileWhole&) = default;
};

struct Burnout {
  MissileId missile;
  friend bool operator==(const Burnout&, const Burnout&) = default;
};

// Why a missile is gone. Wire: 3-bit kind (0 to 4; 5 to 7 name nothing). The kinds' meanings are
// the match picture's; only their payloads are fixed here.
namespace missile_gone_why {
struct Kind0 {
  friend bool operator==(const Kind0&, const Kind0&) = default;
};
struct Kind1 {
  std::optional<MountRef> mount;
  friend bool operator==(const Kind1&, const Kind1&) = default;
};
struct Kind2 {
  std::uint32_t value;
  friend bool operator==(const Kind2&, const Kind2&) = default;
};
struct Kind3 {
  friend bool operator==(const Kind3&, const Kind3&) = default;
};
struct Kind4 {
  friend bool operator==(const Kind4&, const Kind4&) = default;
};
}  // namespace missile_gone_why
using MissileGoneWhy = std::variant<missile_gone_why::Kind0, missile_gone_why::Kind1, missile_gone_why::Kind2,
                                    missile_gone_why::Kind3, missile_gone_why::Kind4>;

struct MissileGone {
  MissileId missile;
  MissileGoneWhy why;
  friend bool operator==(const MissileGone&, const MissileGone&) = default;
};

// The track of a ship broke: missiles aimed at it fly on the motion it had then.
struct LockBreak {
  ShipId ship;
  WireMotion motion;
  friend bool operator==(const LockBreak&, const LockBreak&) = default;
};

// Wire: 1-bit kind; 0 a lock being made (a tick follows), 1 a lock held.
namespace lock_state {
struct Making {
  Tick tick;
  friend bool operator==(const Making&, const Making&) = default;
};
struct Held {
  friend bool operator==(const Held&, const Held&) = default;
};
}  // namespace lock_state
using LockState = std::variant<lock_state::Making, lock_state::Held>;

struct LockChange {
  ShipId locker;
  ShipId target;
  std::optional<LockState> state;  // none: the pair holds no lock
  friend bool operator==(const LockChange&, const LockChange&) = default;
};

struct PdSeries {
  MissileId missile;
  Tick from;
  friend bool operator==(const PdSeries&, const PdSeries&) = default;
};

struct PdFire {
  MountRef mount;                  // the point-defence mount
  std::optional<PdSeries> series;  // none: it fires at nothing
  friend bool operator==(const PdFire&, const PdFire&) = default;
};

struct BeamShot {
  MountRef mount;
  ShipId target;
  bool flag;
  friend bool operator==(const BeamShot&, const BeamShot&) = default;
};

struct StandingChange {
  ShipId ship;
  StandingOrders orders;
  friend bool operator==(const StandingChange&, const StandingChange&) = default;
};

struct ScoreChange {
  PlayerId player;
  Score score;
  friend bool operator==(const ScoreChange&, const ScoreChange&) = default;
};

struct Magazine {
  ShipId ship;
  std::uint16_t count;  // missiles left
  friend bool operator==(const Magazine&, const Magazine&) = default;
};

struct OwnMagazine {
  Magazine magazine;
  std::uint32_t value;
  friend bool operator==(const OwnMagazine&, const OwnMagazine&) = default;
};

struct TurnChange {
  ShipId ship;
  std::optional<std::uint8_t> turn;
  friend bool operator==(const TurnChange&, const TurnChange&) = default;
};

// The alternative's index is the record's tag.
using StreamRecord = std::variant<Welcome,                // 0
                                  MatchStatus,            // 1
                                  ClockRate,              // 2
                                  MatchSettings,          // 3
                                  ShownClasses,           // 4
                                  LobbyPlayer,            // 5
                                  PlayerLeft,             // 6
                                  ShipAppears,            // 7
                                  ShipWhole,              // 8
                                  ShipChange,             // 9
                                  ShipGone,               // 10
                                  Health,                 // 11
                                  LaunchChain,            // 12
                                  MissileWhole,           // 13
                                  Burnout,                // 14
                                  MissileGone,            // 15
                                  LockBreak,              // 16
                                  LockChange,             // 17
                                  PdFire,                 // 18
                                  BeamShot,               // 19
                                  OrderAnswer,            // 20
                                  StandingChange,         // 21
                                  ScoreChange,            // 22
                                  vey_protocol::Admission,     // 23
                                  vey_protocol::Bitrate,       // 24
                                  OwnMagazine,            // 25
                                  TurnChange>;            // 26
inline constexpr unsigned kStreamRecordTagBits = 5;
static_assert(std::variant_size_v<StreamRecord> == 27);

// One record without its padding; the first failing field's error is the record's.
[[nodiscard]] codec::Decoded<StreamRecord> decode_stream_record(codec::BitReader& reader);

}  // namespace vey_protocol

namespace vey_protocol::codec {
// One stream record, then its padding (OutOfRange at the first padding bit when one is set), so
// the next record starts on a byte boundary of the group.
[[nodiscard]] Decoded<StreamRecord> decode(BitReader& reader);
}  // namespace vey_protocol::codec
