/*
 * Reads one tagged record from a bit reader and builds the matching alternative of StreamRecord.
 * codec::decode is the outer step: it calls decode_stream_record, whose switch picks a branch by
 * tag, and then checks the padding. The branches use the helpers in the unnamed namespace, which
 * read fields in wire order and stop at the first error through VEY_TRY. Apart from the decoding,
 * Health::shield_at works out a shield's strength at a given tick from the last reported value, so
 * regeneration can be followed without further records.
 */
#include "protocol/src/records.hpp"

#include <cmath>
#include <limits>

namespace vey_protocol {

namespace {

using codec::BitReader;
using codec::Decoded;
using codec::DecodeErrorKind;

constexpr unsigned kShipEndBits = 2;
constexpr unsigned kMissileGoneBits = 3;
constexpr unsigned kTurnBits = 8;
constexpr unsigned kClockRateBits = 16;
constexpr float kTicksPerSecond = 20.0f;
// The largest float below 2^32: floats of this size are 256 apart, and 4294967296 - 256 =
// 4294967040. A greater float does not fit a std::uint32_t, and converting it would be undefined
// behaviour.
constexpr float kLargestU32Float = 4294967040.0f;

// An optional fixed-point vector that, when present, is not zero.
template <class Unit>
Decoded<std::optional<Fixed<Unit>>> nonzero_fixed(BitReader& reader) noexcept {
  // Marks the start of the whole optional, so the error for a zero vector points there and not at
  // the vector's components.
  const std::uint64_t start = reader.position();
  auto value = VEY_TRY(codec::option(reader, &decode_fixed<Unit>));
  // The option is tested before it is dereferenced. A caller that finds a value can rely on it
  // being nonzero.
  if (value && *value == Fixed<Unit>()) return codec::fail(DecodeErrorKind::OutOfRange, start);
  return value;
}

Decoded<ShipEnd> decode_ship_end(BitReader& reader) noexcept {
  const std::uint64_t start = reader.position();
  switch (VEY_TRY(reader.bits(kShipEndBits))) {
    case 0: return ship_end::DestroyedBy{VEY_TRY(PlayerId::decode(reader))};
    case 1: return ship_end::Removed{};
    case 2: return ship_end::PlayAreaEdge{};
    // Two bits also allow 3, which names no ending.
    default: return codec::fail(DecodeErrorKind::UnknownTag, start);
  }
}

// Bit 0 is followed by the two-bit ship end, bit 1 by an optional motion. A single bit has no
// spare value, so an unknown tag can only arise one level down, in the ship end.
Decoded<ShipGoneWhy> decode_ship_gone_why(BitReader& reader) noexcept {
  if (VEY_TRY(reader.bits(1)) == 0) return ship_gone_why::Ended{VEY_TRY(decode_ship_end(reader))};
  return ship_gone_why::Unseen{VEY_TRY(codec::option(reader, &WireMotion::decode))};
}

Decoded<MissileGoneWhy> decode_missile_gone_why(BitReader& reader) noexcept {
  const std::uint64_t start = reader.position();
  // Only tags 1 and 2 carry data. Three bits reach 7, so 5, 6 and 7 are refused at the position of
  // the tag.
  switch (VEY_TRY(reader.bits(kMissileGoneBits))) {
    case 0: return missile_gone_why::Kind0{};
    case 1: return missile_gone_why::Kind1{VEY_TRY(codec::option(reader, &MountRef::decode))};
    case 2: return missile_gone_why::Kind2{VEY_TRY(codec::u32(reader))};
    case 3: return missile_gone_why::Kind3{};
    case 4: return missile_gone_why::Kind4{};
    default: return codec::fail(DecodeErrorKind::UnknownTag, start);
  }
}

// A lock in the making carries a tick; a held one is complete after its single bit.
Decoded<LockState> decode_lock_state(BitReader& reader) noexcept {
  if (VEY_TRY(reader.bits(1)) == 0) return lock_state::Making{VEY_TRY(codec::tick(reader))};
  return lock_state::Held{};
}

// The braced list runs its eight reads left to right, so the member order of Launch is also the
// wire order. Two of the members are plain ShipId values, and swapping them would still compile.
Decoded<Launch> decode_launch(BitReader& reader) noexcept {
  return Launch{VEY_TRY(ShipId::decode(reader)),   VEY_TRY(MissileIdBlock::decode(reader)),
                VEY_TRY(ShipId::decode(reader)),   VEY_TRY(codec::tick(reader)),
                VEY_TRY(codec::u32(reader)),       VEY_TRY(codec::u16(reader)),
                VEY_TRY(Direction::decode(reader)), VEY_TRY(codec::boolean(reader))};
}

Decoded<Welcome> decode_welcome(BitReader& reader) {
  const PlayerId player = VEY_TRY(PlayerId::decode(reader));
  const OrderNumber last_order = VEY_TRY(reader.varint());
  MatchSettings settings = VEY_TRY(MatchSettings::decode(reader));
  ShownClasses classes = VEY_TRY(ShownClasses::decode(reader));
  const MatchStatus status = VEY_TRY(decode_match_status(reader));
  // Settings and classes are left non-const above so that they can be moved here.
  return Welcome{player, last_order, std::move(settings), std::move(classes), status};
}

Decoded<MissileWhole> decode_missile_whole(BitReader& reader) noexcept {
  const MissileId missile = VEY_TRY(MissileId::decode(reader));
  const std::uint16_t index = VEY_TRY(codec::u16(reader));
  const ClassId class_id = VEY_TRY(ClassId::decode(reader));
  const ShipId ship = VEY_TRY(ShipId::decode(reader));
  const WirePosition position = VEY_TRY(WirePosition::decode(reader));
  const auto velocity = VEY_TRY(decode_fixed<MissileVelocity>(reader));
  const MissilePhase phase = VEY_TRY(decode_missile_phase(reader));
  const Tick launched = VEY_TRY(codec::tick(reader));
  const Tick expires = VEY_TRY(codec::tick(reader));
  const auto fuel = VEY_TRY(codec::option(reader, &codec::u32));
  const auto manoeuvre = VEY_TRY(codec::option(reader, &ManoeuvreRecord::decode));
  const auto target_motion = VEY_TRY(codec::option(reader, &WireMotion::decode));
  // The members are filled by position. The two ticks have the same type, so exchanging launched
  // and expires would go unnoticed by the compiler.
  return MissileWhole{missile, index,   class_id, ship, position,  velocity,
                      phase,   launched, expires, fuel, manoeuvre, target_motion};
}

// Selects the alternative by number and not by type, so the template argument must equal the case
// label that calls it. This also works if two alternatives share a type, where a plain conversion
// would be ambiguous.
template <std::size_t Tag, class T>
StreamRecord record(T&& value) {
  return StreamRecord(std::in_place_index<Tag>, std::forward<T>(value));
}

}  // namespace

Decoded<WireSegment> WireSegment::decode(BitReader& reader) noexcept {
  const WirePosition position = VEY_TRY(WirePosition::decode(reader));
  const auto velocity = VEY_TRY(decode_fixed<ShipVelocity>(reader));
  // These three vectors may be absent but not zero when present, whereas the velocity before them
  // is mandatory and may be zero.
  const auto acceleration = VEY_TRY(nonzero_fixed<ShipAcceleration>(reader));
  const auto angular_velocity = VEY_TRY(nonzero_fixed<ShipAngularVelocity>(reader));
  const auto angular_acceleration = VEY_TRY(nonzero_fixed<ShipAngularAcceleration>(reader));
  return WireSegment{position, velocity, acceleration, angular_velocity, angular_acceleration,
                     VEY_TRY(decode_orientation(reader))};
}

Decoded<WireMotion> WireMotion::decode(BitReader& reader) noexcept {
  const Tick from = VEY_TRY(codec::tick(reader));
  return WireMotion{from, VEY_TRY(WireSegment::decode(reader))};
}

// Unlike in WireSegment, every part is mandatory, and the angular velocity may be zero.
Decoded<ManoeuvreRecord> ManoeuvreRecord::decode(BitReader& reader) noexcept {
  return ManoeuvreRecord{VEY_TRY(WirePosition::decode(reader)), VEY_TRY(decode_fixed<ShipVelocity>(reader)),
                         VEY_TRY(decode_orientation(reader)), VEY_TRY(decode_fixed<ShipAngularVelocity>(reader)),
                         VEY_TRY(Direction::decode(reader))};
}

// Adds whole regained points to the reported shield and caps the sum. With 100 points since tick
// 200 and 3.5 points per second, tick 250 is 50 ticks or 2.5 seconds later: 8.75 is floored to 8,
// giving 108, or 105 if that is the maximum.
std::uint32_t Health::shield_at(Tick tick, std::uint32_t max_shield, float regen_per_s) const noexcept {
  // A tick before the report gives the reported value unchanged, without the cap, and keeps the
  // subtraction below from running backwards.
  if (tick < since) return strength.shield;
  const Tick elapsed = tick - since;
  // Beyond 2^32 - 1 ticks, nearly seven years at 20 a second, the shield is taken as full without
  // any arithmetic.
  if (elapsed > std::numeric_limits<std::uint32_t>::max()) return max_shield;
  const float regained = std::floor(regen_per_s * (static_cast<float>(elapsed) / kTicksPerSecond));
  std::uint32_t gained;
  // A NaN fails every ordered comparison, so without its own test it would fall through to the
  // cast. A negative rate counts as no gain, not as a loss.
  if (std::isnan(regained) || regained < 0.0f) {
    gained = 0;
  } else if (regained > kLargestU32Float) {
    gained = std::numeric_limits<std::uint32_t>::max();
  } else {
    gained = static_cast<std::uint32_t>(regained);
  }
  // Unsigned addition would wrap round to a small number, so the gain is compared with the
  // remaining room first. A shield of 4294967290 leaves room for 5, and a gain of 10 therefore
  // saturates.
  const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - strength.shield;
  const std::uint32_t sum = gained > room ? std::numeric_limits<std::uint32_t>::max() : strength.shield + gained;
  return sum < max_shield ? sum : max_shield;
}

Launch::Wrapped Launch::wrap() const noexcept { return Wrapped{direction.unit(), flag}; }

// The wire tag and the variant index are the same number, 0 to 26. A new record needs a case here,
// an alternative at the same index and a tag that fits kStreamRecordTagBits. The reader is left
// just after the last field; the padding is not looked at.
Decoded<StreamRecord> decode_stream_record(BitReader& reader) {
  const std::uint64_t start = reader.position();
  switch (VEY_TRY(reader.bits(kStreamRecordTagBits))) {
    case 0: return record<0>(VEY_TRY(decode_welcome(reader)));
    case 1: return record<1>(VEY_TRY(decode_match_status(reader)));
    // Sixteen raw bits, not a varint, so the cast keeps the full value.
    case 2: return record<2>(ClockRate{static_cast<std::uint16_t>(VEY_TRY(reader.bits(kClockRateBits)))});
    case 3: return record<3>(VEY_TRY(MatchSettings::decode(reader)));
    case 4: return record<4>(VEY_TRY(ShownClasses::decode(reader)));
    case 5: return record<5>(VEY_TRY(LobbyPlayer::decode(reader)));
    case 6: return record<6>(PlayerLeft{VEY_TRY(PlayerId::decode(reader))});
    case 7: {
      const ShipId ship = VEY_TRY(ShipId::decode(reader));
      const ClassId class_id = VEY_TRY(ClassId::decode(reader));
      const Team team = VEY_TRY(decode_team(reader));
      const Owner owner = VEY_TRY(decode_owner(reader));
      return record<7>(ShipAppears{ship, class_id, team, owner, VEY_TRY(NonZeroU16::decode(reader))});
    }
    case 8: {
      const ShipId ship = VEY_TRY(ShipId::decode(reader));
      return record<8>(ShipWhole{ship, VEY_TRY(WireMotion::decode(reader))});
    }
    case 9: {
      const ShipId ship = VEY_TRY(ShipId::decode(reader));
      const auto acceleration = VEY_TRY(decode_fixed<ShipAcceleration>(reader));
      // Both vectors are mandatory here and may be zero, unlike the optional accelerations of a
      // WireSegment.
      return record<9>(ShipChange{ship, acceleration, VEY_TRY(decode_fixed<ShipAngularAcceleration>(reader))});
    }
    case 10: {
      const ShipId ship = VEY_TRY(ShipId::decode(reader));
      return record<10>(ShipGone{ship, VEY_TRY(decode_ship_gone_why(reader))});
    }
    case 11: {
      const ShipId ship = VEY_TRY(ShipId::decode(reader));
      const Strength strength = VEY_TRY(Strength::decode(reader));
      // The tick comes last on the wire and is the base from which shield_at counts.
      return record<11>(Health{ship, strength, VEY_TRY(codec::tick(reader))});
    }
    case 12: {
      const Launch launch = VEY_TRY(decode_launch(reader));
      return record<12>(LaunchChain{launch, VEY_TRY(codec::option(reader, &codec::u32))});
    }
    case 13: return record<13>(VEY_TRY(decode_missile_whole(reader)));
    case 14: return record<14>(Burnout{VEY_TRY(MissileId::decode(reader))});
    case 15: {
      const MissileId missile = VEY_TRY(MissileId::decode(reader));
      return record<15>(MissileGone{missile, VEY_TRY(decode_missile_gone_why(reader))});
    }
    case 16: {
      const ShipId ship = VEY_TRY(ShipId::decode(reader));
      return record<16>(LockBreak{ship, VEY_TRY(WireMotion::decode(reader))});
    }
    case 17: {
      const ShipId locker = VEY_TRY(ShipId::decode(reader));
      const ShipId target = VEY_TRY(ShipId::decode(reader));
      // The option wraps the lock state, so a change can also arrive with no state at all.
      return record<17>(LockChange{locker, target, VEY_TRY(codec::option(reader, &decode_lock_state))});
    }
    case 18: {
      const MountRef mount = VEY_TRY(MountRef::decode(reader));
      // The return type is spelled out so that the finished series and an error passed on by
      // VEY_TRY convert to the same type.
      return record<18>(PdFire{mount, VEY_TRY(codec::option(reader, [](BitReader& r) -> Decoded<PdSeries> {
                                 const MissileId missile = VEY_TRY(MissileId::decode(r));
                                 return PdSeries{missile, VEY_TRY(codec::tick(r))};
                               }))});
    }
    case 19: {
      const MountRef mount = VEY_TRY(MountRef::decode(reader));
      const ShipId target = VEY_TRY(ShipId::decode(reader));
      return record<19>(BeamShot{mount, target, VEY_TRY(codec::boolean(reader))});
    }
    case 20: return record<20>(VEY_TRY(OrderAnswer::decode(reader)));
    case 21: {
      const ShipId ship = VEY_TRY(ShipId::decode(reader));
      return record<21>(StandingChange{ship, VEY_TRY(StandingOrders::decode(reader))});
    }
    case 22: {
      const PlayerId player = VEY_TRY(PlayerId::decode(reader));
      return record<22>(ScoreChange{player, VEY_TRY(Score::decode(reader))});
    }
    case 23: return record<23>(VEY_TRY(vey_protocol::decode_admission(reader)));
    case 24: return record<24>(VEY_TRY(vey_protocol::Bitrate::decode(reader)));
    case 25: {
      const ShipId ship = VEY_TRY(ShipId::decode(reader));
      const std::uint16_t count = VEY_TRY(codec::u16(reader));
      // Ship and count form the nested Magazine; the separate 32-bit value follows them on the
      // wire.
      return record<25>(OwnMagazine{Magazine{ship, count}, VEY_TRY(codec::u32(reader))});
    }
    case 26: {
      const ShipId ship = VEY_TRY(ShipId::decode(reader));
      // The option keeps an absent value distinct from a present 0, since all 256 values of the
      // eight bits are accepted.
      return record<26>(TurnChange{ship, VEY_TRY(codec::option(reader, [](BitReader& r) -> Decoded<std::uint8_t> {
                                     return static_cast<std::uint8_t>(VEY_TRY(r.bits(kTurnBits)));
                                   }))});
    }
    // Nothing read here gives a record's length, so an unknown record cannot be stepped over and
    // decoding fails at its tag.
    default: return codec::fail(DecodeErrorKind::UnknownTag, start);
  }
}

}  // namespace vey_protocol

namespace vey_protocol::codec {

// A record is returned only if the padding after it is accepted too; a well-formed record with a
// bad tail is a failure as a whole.
Decoded<StreamRecord> decode(BitReader& reader) {
  StreamRecord record = VEY_TRY(decode_stream_record(reader));
  VEY_TRY(padding(reader));
  return record;
}

}  // namespace vey_protocol::codec
