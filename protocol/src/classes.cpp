/*
 * Decodes ship classes from a bit stream and decides whether a list of them may be used. Each
 * field's decoder checks its own range as it reads, while rules that span several fields wait for
 * class_refusal, once the class is complete. Missile flight values are read raw and get their
 * limits there too, through FlightTable. ShownClasses runs that check over the whole list and also
 * demands a single station. The order of reads is the wire layout, so moving a field changes the
 * format.
 */
#include "protocol/src/classes.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace vey_protocol {

namespace {

using codec::BitReader;
using codec::Decoded;
using codec::DecodeErrorKind;

// Three bits hold 0 to 7, so 5 to 7 can arrive and must be refused when decoding.
constexpr unsigned kPhaseBits = 3;
constexpr std::uint64_t kPhases = 5;

// The largest wire velocity (65535/64 m/s), acceleration (65535/256 m/s²), angular velocity
// (4095/4096 rad/s) and angular acceleration (32767/16384 rad/s²): a class must stay within what
// the motion records can carry.
constexpr double kMaxWireSpeed = 65535.0 / 64.0;
constexpr double kMaxWireAcceleration = 65535.0 / 256.0;
constexpr float kMaxWireTurnRate = 4095.0f / 4096.0f;
constexpr float kMaxWireTurnAcceleration = 32767.0f / 16384.0f;

// These are literals, so a view of one placed in a refusal stays valid after the refused class is
// gone.
constexpr std::string_view kRuleStationLaser = "laser";
constexpr std::string_view kRuleStationMissiles = "missiles";
constexpr std::string_view kRuleHull = "ship.hull";
constexpr std::string_view kRuleSpeedCap = "ship.drive.speed_cap";
constexpr std::string_view kRuleThrust = "ship.drive.thrust";
constexpr std::string_view kRuleDrag = "ship.drive.drag";
constexpr std::string_view kRuleTurnRate = "ship.drive.turn_rate";
constexpr std::string_view kRuleTurnAcceleration = "ship.drive.turn_acceleration";

template <class R>
Decoded<R> ranged(BitReader& reader) noexcept {
  return R::decode(reader);
}
using Above = Ranged<AboveZero>;

// A NaN compares false and is refused here. Infinity passes, but fails the variant below when its
// maximum is finite.
bool above_zero(float x) noexcept { return x > 0.0f; }
bool above_zero_at_most(float x, float max) noexcept { return x > 0.0f && x <= max; }
// Being positive is not enough for a duration counted in ticks: one that comes to zero ticks is
// refused.
bool at_least_one_tick(float x) noexcept { return vey_shader_common::ticks_of(x) != 0; }

}  // namespace

Decoded<MissilePhase> decode_missile_phase(BitReader& reader) noexcept {
  // Taken before the read, so that an unknown tag is reported at its first bit, not after it.
  const std::uint64_t start = reader.position();
  const std::uint64_t raw = VEY_TRY(reader.bits(kPhaseBits));
  if (raw >= kPhases) return codec::fail(DecodeErrorKind::UnknownTag, start);
  return static_cast<MissilePhase>(raw);
}

Decoded<MissileFlight> decode_missile_flight(BitReader& reader) noexcept {
  MissileFlight f{};
  // The list order is the wire order. No range is checked here, so a NaN or negative value gets
  // through until FlightTable::of sees it.
  for (float* value : {&f.boost_s, &f.boost_acceleration, &f.cruise_acceleration, &f.cruise_lateral_limit,
                       &f.cruise_gain, &f.terminal_range_m, &f.drag, &f.fuze_m, &f.lifetime_s, &f.spent_grace_s,
                       &f.eject_mps, &f.rise_s, &f.rise_acceleration, &f.null_time_constant_s}) {
    *value = VEY_TRY(reader.f32());
  }
  return f;
}

std::string_view key(FlightValue value) noexcept {
  static constexpr std::string_view kKeys[] = {
      "missiles.flight.boost_s",          "missiles.flight.boost_acceleration",
      "missiles.flight.cruise_acceleration", "missiles.flight.cruise_lateral_limit",
      "missiles.flight.cruise_gain",      "missiles.flight.terminal_range_m",
      "missiles.flight.drag",             "missiles.flight.fuze_m",
      "missiles.flight.lifetime_s",       "missiles.flight.spent_grace_s",
      "missiles.flight.eject_mps",        "missiles.flight.rise_s",
      "missiles.flight.rise_acceleration", "missiles.flight.null_time_constant_s",
  };
  // Catches a key missing from the table, but not two keys in the wrong order: those would name
  // the wrong value in a refusal.
  static_assert(std::size(kKeys) == static_cast<std::size_t>(FlightValue::NullTimeConstantS) + 1);
  return kKeys[static_cast<std::size_t>(value)];
}

// The way to turn raw flight values into a table: it holds the values unchanged once all the rules
// pass, or names the first that fails.
std::expected<FlightTable, FlightRefusal> FlightTable::of(const MissileFlight& f) noexcept {
  struct Rule {
    FlightValue value;
    bool passes;
  };
  // Every rule is evaluated while the array is built, and the loop then reports the first failure
  // in this order. With both boost_s and drag at zero, the refusal names BoostS. Rise acceleration
  // is the one value allowed to be zero.
  const Rule rules[] = {
      {FlightValue::BoostS, above_zero_at_most(f.boost_s, 120.0f)},
      {FlightValue::BoostAcceleration, above_zero(f.boost_acceleration)},
      {FlightValue::CruiseAcceleration, above_zero(f.cruise_acceleration)},
      {FlightValue::CruiseLateralLimit, above_zero(f.cruise_lateral_limit)},
      {FlightValue::CruiseGain, above_zero(f.cruise_gain)},
      {FlightValue::TerminalRangeM, above_zero(f.terminal_range_m)},
      {FlightValue::Drag, above_zero_at_most(f.drag, 20.0f)},
      {FlightValue::FuzeM, above_zero(f.fuze_m)},
      {FlightValue::LifetimeS, above_zero_at_most(f.lifetime_s, 120.0f) && at_least_one_tick(f.lifetime_s)},
      {FlightValue::SpentGraceS, above_zero_at_most(f.spent_grace_s, 120.0f) && at_least_one_tick(f.spent_grace_s)},
      {FlightValue::EjectMps, above_zero_at_most(f.eject_mps, 250.0f)},
      {FlightValue::RiseS, above_zero_at_most(f.rise_s, 120.0f)},
      {FlightValue::RiseAcceleration, f.rise_acceleration >= 0.0f},
      {FlightValue::NullTimeConstantS, above_zero(f.null_time_constant_s)},
  };
  for (const Rule& rule : rules) {
    if (!rule.passes) return std::unexpected(FlightRefusal{rule.value});
  }
  return FlightTable(f);
}

Decoded<Drive> Drive::decode(BitReader& reader) noexcept {
  // Braced initialisers run left to right, so the reads happen in the order written. The same
  // holds for the other decoders below that read inside braces.
  return Drive{VEY_TRY(Above::decode(reader)),           VEY_TRY(Ranged<ZeroToOne>::decode(reader)),
               VEY_TRY(Ranged<AtLeastZero>::decode(reader)), VEY_TRY(Above::decode(reader)),
               VEY_TRY(Above::decode(reader)),           VEY_TRY(Above::decode(reader)),
               VEY_TRY(Above::decode(reader)),           VEY_TRY(Above::decode(reader))};
}

// Expands to one element per index, building the whole array in a single expression. Each raw
// value must already have passed Above, because the result of make is dereferenced unchecked.
template <std::size_t... I>
std::array<Above, sizeof...(I)> checked_values(const std::array<float, sizeof...(I)>& raw, std::index_sequence<I...>) noexcept {
  return {*Above::make(raw[I])...};
}

Decoded<Steering> Steering::decode(BitReader& reader) noexcept {
  std::array<float, 16> raw{};
  // Decoding through Above rejects a bad value at the point where it is read. The plain floats
  // kept here are therefore fit for checked_values.
  for (float& value : raw) value = VEY_TRY(Above::decode(reader)).get();
  const auto values = checked_values(raw, std::make_index_sequence<16>{});
  return Steering{values, VEY_TRY(codec::boolean(reader))};
}

Decoded<Locks> Locks::decode(BitReader& reader) noexcept {
  return Locks{VEY_TRY(NonZeroU16::decode(reader)), VEY_TRY(Above::decode(reader)),
               VEY_TRY(Ranged<ZeroToOne>::decode(reader))};
}

Decoded<Laser> Laser::decode(BitReader& reader) noexcept {
  return Laser{VEY_TRY(Above::decode(reader)),
               VEY_TRY(Above::decode(reader)),
               VEY_TRY(Above::decode(reader)),
               VEY_TRY(Ranged<AtLeastZero>::decode(reader)),
               VEY_TRY(Above::decode(reader)),
               VEY_TRY(Ranged<ZeroToOne>::decode(reader)),
               VEY_TRY(Ranged<AtLeastZero>::decode(reader))};
}

Decoded<PointDefence> PointDefence::decode(BitReader& reader) noexcept {
  return PointDefence{VEY_TRY(codec::boolean(reader)), VEY_TRY(Above::decode(reader)),
                      VEY_TRY(Above::decode(reader)),  VEY_TRY(Above::decode(reader)),
                      VEY_TRY(Ranged<ZeroToOne>::decode(reader)), VEY_TRY(Above::decode(reader))};
}

std::uint16_t Launcher::full_salvo(std::uint16_t cells) const noexcept {
  // The product is taken in 32 bits and clamped before narrowing: 40000 cells at 2 each make
  // 80000, which becomes 65535 instead of wrapping to 14464. The cap then applies, so 8 cells at 2
  // each with a cap of 12 give 12.
  const std::uint32_t all = std::min<std::uint32_t>(std::uint32_t{cells} * per_cell, 0xFFFF);
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(salvo_cap.value(), all));
}

Decoded<Launcher> Launcher::decode(BitReader& reader) noexcept {
  // The test runs on the full varint before it is narrowed, so 257 is refused and cannot turn into
  // 1.
  const std::uint8_t per_cell = VEY_TRY(codec::checked(reader, &BitReader::varint, [](std::uint64_t v) {
    return v == 1 || v == 2 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(v)) : std::nullopt;
  }));
  const float value_1 = VEY_TRY(codec::checked(reader, &BitReader::f32, [](float v) {
    return above_zero_at_most(v, kMaxLauncherValue1) ? std::optional<float>(v) : std::nullopt;
  }));
  const Above value_2 = VEY_TRY(Above::decode(reader));
  const NonZeroU16 salvo_cap = VEY_TRY(NonZeroU16::decode(reader));
  const Above value_3 = VEY_TRY(Above::decode(reader));
  return Launcher{per_cell, value_1, value_2, salvo_cap, value_3, VEY_TRY(decode_missile_flight(reader))};
}

// One bit picks the kind: 1 is a station with two values, 0 is a ship with its full set of parts.
Decoded<ClassKind> decode_class_kind(BitReader& reader) noexcept {
  if (VEY_TRY(reader.bits(1)) == 1) {
    return class_kind::Station{VEY_TRY(Above::decode(reader)), VEY_TRY(Above::decode(reader))};
  }
  return class_kind::Ship{VEY_TRY(codec::u16(reader)), VEY_TRY(Strength::decode(reader)),
                          VEY_TRY(Drive::decode(reader)), VEY_TRY(Steering::decode(reader)),
                          VEY_TRY(Locks::decode(reader))};
}

// Reading into locals fixes the order of the fields. Success means that each field is in its own
// range, not that the class as a whole is allowed; class_refusal decides that.
Decoded<ShipClass> ShipClass::decode(BitReader& reader) {
  PlayerName name = VEY_TRY(PlayerName::decode(reader));
  AssetName asset = VEY_TRY(decode_asset_name(reader));
  const Above class_value_1 = VEY_TRY(Above::decode(reader));
  const ClassKind kind = VEY_TRY(decode_class_kind(reader));
  const auto shield_regen = VEY_TRY(Ranged<AtLeastZero>::decode(reader));
  const auto class_value_3 = VEY_TRY(Ranged<AtLeastZero>::decode(reader));
  const Above radar = VEY_TRY(Above::decode(reader));
  const auto laser = VEY_TRY(codec::option(reader, &Laser::decode));
  const auto launcher = VEY_TRY(codec::option(reader, &Launcher::decode));
  const auto point_defence = VEY_TRY(codec::option(reader, &PointDefence::decode));
  return ShipClass{std::move(name), std::move(asset), class_value_1, kind, shield_regen, class_value_3,
                   radar, laser, launcher, point_defence};
}

// Returns the first broken rule, or nothing when the class is allowed. The order of the tests
// decides which rule is named when several are broken.
std::optional<ClassRefusal> class_refusal(const ShipClass& c) noexcept {
  const auto* ship = std::get_if<class_kind::Ship>(&c.kind);
  // A station may carry neither laser nor launcher. Its point defence is not examined, and the
  // drive rules below do not apply to it.
  if (ship == nullptr) {
    if (c.laser) return ClassRefusal{kRuleStationLaser, ClassRuleKind::Station};
    if (c.launcher) return ClassRefusal{kRuleStationMissiles, ClassRuleKind::Station};
    return std::nullopt;
  }
  const Drive& d = ship->drive;
  // Widened to double so that the sums and products below are not rounded to float before they
  // meet the limits.
  const double thrust = d.thrust.get();
  const double share = d.thrust_share.get();
  const double drag = d.drag.get();
  const double speed_cap = d.speed_cap.get();
  const auto refuse = [](std::string_view rule) { return ClassRefusal{rule, ClassRuleKind::Ship}; };
  if (ship->strength.hull == 0) return refuse(kRuleHull);
  // Twice the cap must fit the wire's 1023.98: a cap of 511 gives 1022 and passes, 512 gives 1024
  // and is refused.
  if (2.0 * speed_cap > kMaxWireSpeed) return refuse(kRuleSpeedCap);
  // With share 0.5, thrust 60, drag 0.5 and a cap of 100, this is 1.5 × 60 + 2 × 0.5 × 100 = 190,
  // below the limit of about 255.996.
  if ((share + 1.0) * thrust + 2.0 * drag * speed_cap > kMaxWireAcceleration) return refuse(kRuleThrust);
  // Thrust must at least match drag at the speed cap. Drag 0.5 at a cap of 100 needs 50, so thrust
  // 60 passes and 40 is refused.
  if (drag * speed_cap > thrust) return refuse(kRuleDrag);
  if (d.turn_rate.get() > kMaxWireTurnRate) return refuse(kRuleTurnRate);
  if (d.turn_acceleration.get() > kMaxWireTurnAcceleration) return refuse(kRuleTurnAcceleration);
  if (c.launcher) {
    const auto table = FlightTable::of(c.launcher->flight);
    // The refusal carries the key of the failing flight value and the Flight kind, which sets it
    // apart from the ship rules.
    if (!table) return ClassRefusal{key(table.error().value), ClassRuleKind::Flight};
  }
  return std::nullopt;
}

// Accepts a list with exactly one station, at any position, and keeps its index. An empty list is
// refused for lack of a station, and one refused class rejects the whole list.
std::optional<ShownClasses> ShownClasses::checked(std::vector<ShipClass> classes) {
  if (classes.size() > kMaxClasses) return std::nullopt;
  std::optional<std::uint16_t> station;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    if (class_refusal(classes[i])) return std::nullopt;
    if (!classes[i].is_ship()) {
      if (station) return std::nullopt;
      station = static_cast<std::uint16_t>(i);
    }
  }
  if (!station) return std::nullopt;
  return ShownClasses(std::move(classes), *station);
}

Decoded<ShownClasses> ShownClasses::decode(BitReader& reader) {
  // The count is bounded while reading, and the rules run once all the classes are in. A list that
  // reads well but breaks a rule still fails to decode.
  return codec::checked(
      reader, [](BitReader& r) { return codec::vec(r, kMaxClasses, &ShipClass::decode); },
      [](std::vector<ShipClass> classes) { return checked(std::move(classes)); });
}

}  // namespace vey_protocol
