#pragma once
// The kept second of ship motion: per ship the motion segments of the last `kKeepTicks` ticks (and
// the one in force before them), the motions frozen when its track broke or ended, its end, class
// and team, and pins that hold older motion while a held-back salvo may still need it. Missiles
// launched in the past are launched from and flown towards what is kept here.
//
//   kept.push(ship, ShipMotion{tick, segment});
//   const std::size_t n = in_force(kept.ship(id)->motions, tick);   // motion n − 1 (or 0) rules
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "protocol/src/records.hpp"
#include "shader-common/src/motion.hpp"
#include "vey-client/src/play/picture/ship_motion.hpp"

namespace vey_client::play::picture {

using vey_protocol::ShipId;
using vey_protocol::Tick;

// Motions older than this many ticks before the newest are dropped (unless pinned), and a gone
// ship's motions are forgotten this many ticks after its end.
inline constexpr Tick kKeepTicks = 24;

struct KeptEnd {
  enum class Kind : std::uint8_t { Ended = 0, LeftPicture = 1 };
  Kind kind;
  Tick tick;
  friend bool operator==(const KeptEnd&, const KeptEnd&) = default;
};

struct KeptShip {
  std::optional<KeptEnd> left;
  std::deque<ShipMotion> motions;  // ascending by tick
  std::map<Tick, ShipMotion> frozen;
  std::optional<vey_protocol::ClassId> class_id;
  std::optional<std::uint8_t> team;
};

// The number of motions whose tick is at most `tick`.
[[nodiscard]] std::size_t in_force(const std::deque<ShipMotion>& motions, Tick tick);
// The motion in force at `tick`: the last one at or before it, else the first; none when empty.
[[nodiscard]] const ShipMotion* motion_in_force(const std::deque<ShipMotion>& motions, Tick tick);

class KeptSecond {
 public:
  void push(ShipId ship, const ShipMotion& motion);
  void prune_gone();
  void pin(ShipId ship, Tick tick);
  void unpin(ShipId ship, Tick tick);
  void freeze(ShipId ship, Tick tick, const ShipMotion& motion);
  // The frozen motion with the smallest tick at or after `tick`.
  [[nodiscard]] std::optional<std::pair<Tick, ShipMotion>> first_freeze(ShipId ship, Tick tick) const;
  [[nodiscard]] std::optional<KeptEnd> left(ShipId ship) const;
  // The ship table's end of a ship: sets `left` (freezing the final motion, if any, at the end
  // tick), replaces the ship's entry in the gone set, raises `newest` and prunes.
  void end(ShipId ship, KeptEnd end, const std::optional<ShipMotion>& final_motion);
  // The class and team from a ship's entering; clears a `left` mark older than `tick`.
  void appeared(ShipId ship, Tick tick, vey_protocol::ClassId class_id, std::uint8_t team);
  void raise_newest(Tick tick);

  [[nodiscard]] const KeptShip* ship(ShipId ship) const;
  [[nodiscard]] std::optional<Tick> newest() const { return newest_; }
  [[nodiscard]] const std::map<ShipId, KeptShip>& ships() const { return ships_; }
  [[nodiscard]] const std::set<std::pair<Tick, ShipId>>& gone() const { return gone_; }
  [[nodiscard]] const std::map<ShipId, std::map<Tick, std::uint32_t>>& pins() const { return pins_; }

 private:
  std::optional<Tick> newest_;
  std::map<ShipId, KeptShip> ships_;
  std::set<std::pair<Tick, ShipId>> gone_;
  std::map<ShipId, std::map<Tick, std::uint32_t>> pins_;
};

}  // namespace vey_client::play::picture
