/*
 * Turns orders and the answers to them into bit sequences and back. Each variant travels as a
 * fixed-width tag equal to the alternative's index, followed by that alternative's fields, so a
 * decode switch and its encode visitor must agree on numbering and field order. Reads go through
 * VEY_TRY, which leaves the function with the error as soon as one fails, so a half-read value is
 * not returned. Commands are only written here, while standing orders, reject reasons and order
 * answers are only read.
 */
#include "protocol/src/orders.hpp"

#include <array>

#include <fmt/format.h>

#include "vey-common/src/overloaded.hpp"

namespace vey_protocol {

namespace {

using codec::BitReader;
using codec::BitWriter;
using codec::Decoded;
using codec::DecodeErrorKind;

// A width must hold the highest tag of its kind: 3 bits reach 7, enough for six commands and five
// movements. Changing a width shifts every bit after it, so both ends of the wire must change
// together.
constexpr unsigned kCommandBits = 3;
constexpr unsigned kMovementBits = 3;
constexpr unsigned kAimBits = 2;
constexpr unsigned kOrbitCentreBits = 2;
constexpr unsigned kReasonBits = 4;
constexpr unsigned kWaypointIdBits = 8;

// Indexed by the numeric value of RejectReason, so the order must match the enumerators. The
// array's size is also the limit in decode_reject_reason, so a new reason cannot be decoded until
// its name is added here.
constexpr std::array<std::string_view, 12> kReasonNames = {
    "NotYourShip", "ShipGone",   "NotRunning",     "TargetNotSeen", "LocksFull",     "NoSuchWeapon",
    "MagazineEmpty", "NotLocked", "NotAnEnemy", "LeaderNotYours", "FormationLoop", "Itself"};

// The initialisers of a braced list are evaluated left to right, which fixes the reads as right,
// up, back. Function arguments would carry no such guarantee.
Decoded<Slot> decode_slot(BitReader& reader) noexcept {
  return Slot{VEY_TRY(codec::i32(reader)), VEY_TRY(codec::i32(reader)), VEY_TRY(codec::i32(reader))};
}

}  // namespace

std::string WaypointId::debug() const { return fmt::format("WaypointId({})", value); }

Decoded<Aim> decode_aim(BitReader& reader) noexcept {
  switch (VEY_TRY(reader.bits(kAimBits))) {
    case 0: return aim::Direction{VEY_TRY(Direction::decode(reader))};
    case 1: return aim::Ship{VEY_TRY(ShipId::decode(reader))};
    case 2: return aim::Missile{VEY_TRY(MissileId::decode(reader))};
    // Two bits hold only 0 to 3, so this is exactly tag 3, and an aim has no unknown tag to
    // refuse.
    default: return aim::Rock{VEY_TRY(codec::u32(reader))};
  }
}

void encode(BitWriter& writer, const Aim& aim) {
  // Reordering the alternatives of Aim would change the wire format without a compile error here.
  writer.bits(aim.index(), kAimBits);
  std::visit(vey_common::Overloaded{
                 [&](const aim::Direction& a) { a.direction.encode(writer); },
                 [&](const aim::Ship& a) { a.ship.encode(writer); },
                 [&](const aim::Missile& a) { a.missile.encode(writer); },
                 [&](const aim::Rock& a) { writer.varint(a.rock); },
             },
             aim);
}

Decoded<Facing> Facing::decode(BitReader& reader) noexcept {
  const Aim aim = VEY_TRY(decode_aim(reader));
  return Facing{aim, VEY_TRY(codec::option(reader, &codec::u16))};
}

void Facing::encode(BitWriter& writer) const {
  // The qualified name is needed: inside this member, a plain encode finds Facing::encode, which
  // hides the free overload for Aim.
  vey_protocol::encode(writer, aim);
  codec::option(writer, roll, [](BitWriter& w, Roll r) { w.varint(r); });
}

Decoded<Waypoint> Waypoint::decode(BitReader& reader) noexcept {
  // Eight bits give at most 255, so the cast loses nothing.
  const WaypointId id{static_cast<std::uint8_t>(VEY_TRY(reader.bits(kWaypointIdBits)))};
  const WirePosition at = VEY_TRY(WirePosition::decode(reader));
  return Waypoint{id, at, VEY_TRY(codec::option(reader, &Facing::decode))};
}

void Waypoint::encode(BitWriter& writer) const {
  writer.bits(id.value, kWaypointIdBits);
  at.encode(writer);
  codec::option(writer, facing, [](BitWriter& w, const Facing& f) { f.encode(w); });
}

// The constructor is private, so the limits on count and identifiers are upheld here, both for
// built paths and for decoded ones. Identifiers 3, 5, 3 are refused at the third waypoint.
std::optional<Path> Path::make(std::vector<Waypoint> waypoints) {
  if (waypoints.empty() || waypoints.size() > kMaxWaypoints) return std::nullopt;
  // One flag for each value of a std::uint8_t, so indexing by identifier needs no range check.
  std::array<bool, 256> seen{};
  for (const Waypoint& w : waypoints) {
    if (seen[w.id.value]) return std::nullopt;
    seen[w.id.value] = true;
  }
  return Path(std::move(waypoints));
}

Decoded<Path> Path::decode(BitReader& reader) {
  // The reading step bounds the count, and make then refuses what a bounded list can still get
  // wrong: no waypoints, or a repeated identifier.
  return codec::checked(
      reader, [](BitReader& r) { return codec::vec(r, kMaxWaypoints, &Waypoint::decode); },
      [](std::vector<Waypoint> waypoints) { return make(std::move(waypoints)); });
}

void Path::encode(BitWriter& writer) const {
  codec::vec(writer, waypoints_, [](BitWriter& w, const Waypoint& p) { p.encode(w); });
}

// Two absent waypoints do not count as a kept leg. The presence tests must come first, because the
// comparisons dereference both optionals.
bool keeps_leg(const std::optional<Waypoint>& a, const std::optional<Waypoint>& b) noexcept {
  return a && b && a->id == b->id && a->at == b->at;
}

Decoded<OrbitCentre> decode_orbit_centre(BitReader& reader) noexcept {
  // Taken before the tag is read, so that an unknown tag is reported where it begins and not after
  // it.
  const std::uint64_t start = reader.position();
  switch (VEY_TRY(reader.bits(kOrbitCentreBits))) {
    case 0: return orbit_centre::Ship{VEY_TRY(ShipId::decode(reader))};
    case 1: return orbit_centre::Rock{VEY_TRY(codec::u32(reader))};
    case 2: return orbit_centre::Point{VEY_TRY(WirePosition::decode(reader))};
    default: return codec::fail(DecodeErrorKind::UnknownTag, start);
  }
}

void encode(BitWriter& writer, const OrbitCentre& centre) {
  writer.bits(centre.index(), kOrbitCentreBits);
  std::visit(vey_common::Overloaded{
                 [&](const orbit_centre::Ship& c) { c.ship.encode(writer); },
                 [&](const orbit_centre::Rock& c) { writer.varint(c.rock); },
                 [&](const orbit_centre::Point& c) { c.at.encode(writer); },
             },
             centre);
}

// Not noexcept, unlike the decoders for aims and orbit centres, because a path holds a vector and
// its allocation can throw.
Decoded<Movement> decode_movement(BitReader& reader) {
  const std::uint64_t start = reader.position();
  switch (VEY_TRY(reader.bits(kMovementBits))) {
    case 0: return movement::Holding{};
    case 1: return movement::Path{VEY_TRY(Path::decode(reader))};
    case 2: {
      const OrbitCentre centre = VEY_TRY(decode_orbit_centre(reader));
      const std::uint32_t radius = VEY_TRY(codec::u32(reader));
      return movement::Orbit{centre, radius, VEY_TRY(Direction::decode(reader))};
    }
    case 3: {
      const ShipId leader = VEY_TRY(ShipId::decode(reader));
      return movement::Formation{leader, VEY_TRY(decode_slot(reader))};
    }
    case 4: return movement::Approach{VEY_TRY(ShipId::decode(reader))};
    default: return codec::fail(DecodeErrorKind::UnknownTag, start);
  }
}

void encode(BitWriter& writer, const Movement& m) {
  writer.bits(m.index(), kMovementBits);
  std::visit(vey_common::Overloaded{
                 [&](const movement::Holding&) {},
                 [&](const movement::Path& p) { p.path.encode(writer); },
                 [&](const movement::Orbit& o) {
                   // Centre, radius, normal is the order in which decode_movement reads them back.
                   encode(writer, o.centre);
                   writer.varint(o.radius_m);
                   o.normal.encode(writer);
                 },
                 [&](const movement::Formation& f) {
                   f.leader.encode(writer);
                   // Offsets can be negative, hence signed varints, in the order that decode_slot
                   // expects.
                   writer.signed_varint(f.slot.right);
                   writer.signed_varint(f.slot.up);
                   writer.signed_varint(f.slot.back);
                 },
                 [&](const movement::Approach& a) { a.ship.encode(writer); },
             },
             m);
}

Decoded<MissileEngagement> MissileEngagement::decode(BitReader& reader) noexcept {
  const ShipId target = VEY_TRY(ShipId::decode(reader));
  return MissileEngagement{target, VEY_TRY(codec::option(reader, &NonZeroU16::decode))};
}

void MissileEngagement::encode(BitWriter& writer) const {
  target.encode(writer);
  codec::option(writer, salvo, [](BitWriter& w, NonZeroU16 n) { n.encode(w); });
}

// A movement command carries two tags in a row. An approach, for example, writes 0 in 3 bits for
// the command, 4 in 3 bits for the movement, then the ship. An empty option is still written,
// since the command tag alone does not tell setting from clearing.
void encode(BitWriter& writer, const Command& c) {
  writer.bits(c.index(), kCommandBits);
  std::visit(vey_common::Overloaded{
                 [&](const command::Movement& m) { encode(writer, m.movement); },
                 [&](const command::Facing& f) {
                   codec::option(writer, f.facing, [](BitWriter& w, const Facing& x) { x.encode(w); });
                 },
                 [&](const command::Laser& l) {
                   codec::option(writer, l.target, [](BitWriter& w, ShipId s) { s.encode(w); });
                 },
                 [&](const command::Missiles& m) {
                   codec::option(writer, m.engagement, [](BitWriter& w, const MissileEngagement& e) { e.encode(w); });
                 },
                 [&](const command::Lock& l) { l.target.encode(writer); },
                 [&](const command::Unlock& u) { u.target.encode(writer); },
             },
             c);
}

// No command tags appear here: the four parts come in a fixed order, the movement unconditionally
// and the rest each as an option. The movement is not const, so that a path's vector is moved into
// the result and not copied.
Decoded<StandingOrders> StandingOrders::decode(BitReader& reader) {
  Movement movement = VEY_TRY(decode_movement(reader));
  const auto facing = VEY_TRY(codec::option(reader, &Facing::decode));
  const auto laser = VEY_TRY(codec::option(reader, &ShipId::decode));
  const auto missiles = VEY_TRY(codec::option(reader, &MissileEngagement::decode));
  return StandingOrders{std::move(movement), facing, laser, missiles};
}

// There is no bounds check, so the reason must be one of the enumerators. decode_reject_reason
// ensures that for values read from the wire.
std::string_view name(RejectReason reason) noexcept { return kReasonNames[static_cast<std::size_t>(reason)]; }

Decoded<RejectReason> decode_reject_reason(BitReader& reader) noexcept {
  const std::uint64_t start = reader.position();
  const std::uint64_t raw = VEY_TRY(reader.bits(kReasonBits));
  // Four bits reach 15 but there are 12 names. The test comes before the cast so that name() is
  // not handed an index past the array.
  if (raw >= kReasonNames.size()) return codec::fail(DecodeErrorKind::UnknownTag, start);
  return static_cast<RejectReason>(raw);
}

Decoded<OrderAnswer> OrderAnswer::decode(BitReader& reader) {
  const OrderNumber number = VEY_TRY(reader.varint());
  const ShipId ship = VEY_TRY(ShipId::decode(reader));
  // This bit is not the variant's index: 1 means refused, although RejectReason is alternative 0,
  // and 0 means that standing orders follow.
  if (VEY_TRY(reader.bits(1)) == 1) return OrderAnswer{number, ship, VEY_TRY(decode_reject_reason(reader))};
  StandingOrders orders = VEY_TRY(StandingOrders::decode(reader));
  return OrderAnswer{number, ship, std::move(orders)};
}

}  // namespace vey_protocol
