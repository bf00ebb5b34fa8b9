#pragma once
// Orders: what the player tells one ship to do, the ship's standing orders, and the server's answer
// to each order. The client encodes orders and decodes answers and standing orders.
//
//   Order order{ship, command::Lock{target}};
//   encode_order(writer, number, order);
//
// Wire tags: Command 3 bits (0-5), Movement 3 bits (0-4; 5-7 unknown), Aim 2 bits, OrbitCentre
// 2 bits (0-2; 3 unknown), RejectReason 4 bits (0-11; 12-15 unknown).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/src/codec/forms.hpp"
#include "protocol/src/ids.hpp"
#include "protocol/src/space.hpp"

namespace vey_protocol {

using OrderNumber = std::uint64_t;
// An angle, 65536 to a full turn. Wire: a 16-bit varint.
using Roll = std::uint16_t;

// A waypoint's identifier within its path. Wire: 8 raw bits.
struct WaypointId {
  std::uint8_t value;
  // The debug form: `WaypointId(5)`.
  [[nodiscard]] std::string debug() const;
  friend constexpr auto operator<=>(const WaypointId&, const WaypointId&) = default;
};

namespace aim {
struct Direction {  // 0
  vey_protocol::Direction direction;
  friend bool operator==(const Direction&, const Direction&) = default;
};
struct Ship {  // 1
  ShipId ship;
  friend bool operator==(const Ship&, const Ship&) = default;
};
struct Missile {  // 2
  MissileId missile;
  friend bool operator==(const Missile&, const Missile&) = default;
};
struct Rock {  // 3
  RockId rock;
  friend bool operator==(const Rock&, const Rock&) = default;
};
}  // namespace aim
using Aim = std::variant<aim::Direction, aim::Ship, aim::Missile, aim::Rock>;

// Where a ship points, and its roll about that axis.
struct Facing {
  Aim aim;
  std::optional<Roll> roll;

  [[nodiscard]] static codec::Decoded<Facing> decode(codec::BitReader& reader) noexcept;
  void encode(codec::BitWriter& writer) const;
  friend bool operator==(const Facing&, const Facing&) = default;
};

struct Waypoint {
  WaypointId id;
  WirePosition at;
  std::optional<Facing> facing;

  [[nodiscard]] static codec::Decoded<Waypoint> decode(codec::BitReader& reader) noexcept;
  void encode(codec::BitWriter& writer) const;
  friend bool operator==(const Waypoint&, const Waypoint&) = default;
};

// 1 to 32 waypoints, no two with the same identifier.
class Path {
 public:
  static constexpr std::size_t kMaxWaypoints = 32;

  [[nodiscard]] static std::optional<Path> make(std::vector<Waypoint> waypoints);
  [[nodiscard]] const std::vector<Waypoint>& waypoints() const noexcept { return waypoints_; }

  // BadLength at the count above 32; OutOfRange at the count for an empty path or a repeated id.
  [[nodiscard]] static codec::Decoded<Path> decode(codec::BitReader& reader);
  void encode(codec::BitWriter& writer) const;
  friend bool operator==(const Path&, const Path&) = default;

 private:
  explicit Path(std::vector<Waypoint> waypoints) : waypoints_(std::move(waypoints)) {}
  std::vector<Waypoint> waypoints_;
};

// True only when both waypoints are present with the same identifier and position (the facing is
// not compared): an edit that did not move a leg keeps it.
[[nodiscard]] bool keeps_leg(const std::optional<Waypoint>& a, const std::optional<Waypoint>& b) noexcept;

namespace orbit_centre {
struct Ship {  // 0
  ShipId ship;
  friend bool operator==(const Ship&, const Ship&) = default;
};
struct Rock {  // 1
  RockId rock;
  friend bool operator==(const Rock&, const Rock&) = default;
};
struct Point {  // 2
  WirePosition at;
  friend bool operator==(const Point&, const Point&) = default;
};
}  // namespace orbit_centre
using OrbitCentre = std::variant<orbit_centre::Ship, orbit_centre::Rock, orbit_centre::Point>;

// A follower's place relative to its leader. Wire: three signed varints, each fitting 32 bits.
struct Slot {
  std::int32_t right;
  std::int32_t up;
  std::int32_t back;
  friend bool operator==(const Slot&, const Slot&) = default;
};

namespace movement {
struct Holding {  // 0
  friend bool operator==(const Holding&, const Holding&) = default;
};
struct Path {  // 1
  vey_protocol::Path path;
  friend bool operator==(const Path&, const Path&) = default;
};
struct Orbit {  // 2
  OrbitCentre centre;
  std::uint32_t radius_m;
  Direction normal;  // of the orbit's plane
  friend bool operator==(const Orbit&, const Orbit&) = default;
};
struct Formation {  // 3
  ShipId leader;
  Slot slot;
  friend bool operator==(const Formation&, const Formation&) = default;
};
struct Approach {  // 4
  ShipId ship;
  friend bool operator==(const Approach&, const Approach&) = default;
};
}  // namespace movement
using Movement =
    std::variant<movement::Holding, movement::Path, movement::Orbit, movement::Formation, movement::Approach>;

// Fire missiles at `target`: `salvo` of them, or a full salvo when none.
struct MissileEngagement {
  ShipId target;
  std::optional<NonZeroU16> salvo;

  [[nodiscard]] static codec::Decoded<MissileEngagement> decode(codec::BitReader& reader) noexcept;
  void encode(codec::BitWriter& writer) const;
  friend bool operator==(const MissileEngagement&, const MissileEngagement&) = default;
};

namespace command {
struct Movement {  // 0
  vey_protocol::Movement movement;
  friend bool operator==(const Movement&, const Movement&) = default;
};
struct Facing {  // 1: none clears the facing
  std::optional<vey_protocol::Facing> facing;
  friend bool operator==(const Facing&, const Facing&) = default;
};
struct Laser {  // 2: none ceases fire
  std::optional<ShipId> target;
  friend bool operator==(const Laser&, const Laser&) = default;
};
struct Missiles {  // 3: none ceases fire
  std::optional<MissileEngagement> engagement;
  friend bool operator==(const Missiles&, const Missiles&) = default;
};
struct Lock {  // 4
  ShipId target;
  friend bool operator==(const Lock&, const Lock&) = default;
};
struct Unlock {  // 5
  ShipId target;
  friend bool operator==(const Unlock&, const Unlock&) = default;
};
}  // namespace command
using Command = std::variant<command::Movement, command::Facing, command::Laser, command::Missiles,
                             command::Lock, command::Unlock>;

struct Order {
  ShipId ship;
  Command command;
  friend bool operator==(const Order&, const Order&) = default;
};

// The orders a ship carries out now, one of each kind that a command can set.
struct StandingOrders {
  Movement movement;
  std::optional<Facing> facing;
  std::optional<ShipId> laser;
  std::optional<MissileEngagement> missiles;

  [[nodiscard]] static codec::Decoded<StandingOrders> decode(codec::BitReader& reader);
  friend bool operator==(const StandingOrders&, const StandingOrders&) = default;
};

// Why the server refused an order. Wire: 4 bits; 12 to 15 name no reason.
enum class RejectReason : std::uint8_t {
  NotYourShip = 0,
  ShipGone = 1,
  NotRunning = 2,
  TargetNotSeen = 3,
  LocksFull = 4,
  NoSuchWeapon = 5,
  MagazineEmpty = 6,
  NotLocked = 7,
  NotAnEnemy = 8,
  LeaderNotYours = 9,
  FormationLoop = 10,
  Itself = 11,
};
[[nodiscard]] std::string_view name(RejectReason reason) noexcept;
[[nodiscard]] codec::Decoded<RejectReason> decode_reject_reason(codec::BitReader& reader) noexcept;

// The server's answer to one order: refused with a reason, or applied with the ship's new orders.
struct OrderAnswer {
  OrderNumber number;
  ShipId ship;
  std::variant<RejectReason, StandingOrders> outcome;

  [[nodiscard]] static codec::Decoded<OrderAnswer> decode(codec::BitReader& reader);
  friend bool operator==(const OrderAnswer&, const OrderAnswer&) = default;
};

[[nodiscard]] codec::Decoded<Aim> decode_aim(codec::BitReader& reader) noexcept;
[[nodiscard]] codec::Decoded<OrbitCentre> decode_orbit_centre(codec::BitReader& reader) noexcept;
[[nodiscard]] codec::Decoded<Movement> decode_movement(codec::BitReader& reader);

void encode(codec::BitWriter& writer, const Aim& aim);
void encode(codec::BitWriter& writer, const OrbitCentre& centre);
void encode(codec::BitWriter& writer, const Movement& movement);
void encode(codec::BitWriter& writer, const Command& command);

}  // namespace vey_protocol
