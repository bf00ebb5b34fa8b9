#pragma once
// Ship classes: what the client needs to draw and command a ship of each class the match shows,
// and the missile flight data its launcher carries. Every float is decoded under its range rule
// (NonFinite first, then OutOfRange); after the list is read each class must pass `class_refusal`
// and the list must hold exactly one station, else the list is OutOfRange at its count.
//
//   auto shown = ShownClasses::decode(reader);
//   for (const auto& [id, ship_class] : shown->iter()) ...
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <ranges>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/src/asset_name.hpp"
#include "protocol/src/codec/forms.hpp"
#include "protocol/src/flight_refusal.hpp"
#include "protocol/src/ids.hpp"
#include "protocol/src/names.hpp"
#include "protocol/src/ranged.hpp"
#include "protocol/src/teams.hpp"
#include "shader-common/src/missile.hpp"

namespace vey_protocol {

using vey_shader_common::MissileFlight;

// A missile's phase of flight. Wire: 3 bits, 0 to 4; 5 to 7 name no phase.
enum class MissilePhase : std::uint8_t { Rise = 0, Boost = 1, Cruise = 2, Terminal = 3, Spent = 4 };
[[nodiscard]] codec::Decoded<MissilePhase> decode_missile_phase(codec::BitReader& reader) noexcept;

// Fourteen f32, each only required to be finite here; the class rules range-check them.
[[nodiscard]] codec::Decoded<MissileFlight> decode_missile_flight(codec::BitReader& reader) noexcept;

// A flight whose fourteen values pass the class rules.
class FlightTable {
 public:
  // The table, or the first value that breaks its rule.
  [[nodiscard]] static std::expected<FlightTable, FlightRefusal> of(const MissileFlight& flight) noexcept;
  [[nodiscard]] const MissileFlight& flight() const noexcept { return flight_; }

 private:
  explicit FlightTable(const MissileFlight& flight) noexcept : flight_(flight) {}
  MissileFlight flight_;
};

struct Drive {
  Ranged<AboveZero> thrust;         // m/s²
  Ranged<ZeroToOne> thrust_share;   // a share of thrust added to it in the acceleration limit
  Ranged<AtLeastZero> drag;         // 1/s
  Ranged<AboveZero> speed_cap;      // m/s
  Ranged<AboveZero> turn_rate;      // rad/s
  Ranged<AboveZero> turn_acceleration;  // rad/s²
  Ranged<AboveZero> drive_value_7;
  Ranged<AboveZero> drive_value_8;

  [[nodiscard]] static codec::Decoded<Drive> decode(codec::BitReader& reader) noexcept;
  friend bool operator==(const Drive&, const Drive&) = default;
};

struct Steering {
  std::array<Ranged<AboveZero>, 16> values;
  bool flag;

  [[nodiscard]] static codec::Decoded<Steering> decode(codec::BitReader& reader) noexcept;
  friend bool operator==(const Steering&, const Steering&) = default;
};

struct Locks {
  NonZeroU16 max_locks;  // shown in the refusal "Locks full ({})"
  Ranged<AboveZero> lock_value_1;
  Ranged<ZeroToOne> lock_value_2;

  [[nodiscard]] static codec::Decoded<Locks> decode(codec::BitReader& reader) noexcept;
  friend bool operator==(const Locks&, const Locks&) = default;
};

struct Laser {
  Ranged<AboveZero> range_m;   // beyond it the laser is out of range
  Ranged<AboveZero> reload_s;  // between shots
  Ranged<AboveZero> laser_value_1;
  Ranged<AtLeastZero> laser_value_2;
  Ranged<AboveZero> laser_value_3;
  Ranged<ZeroToOne> laser_value_4;
  Ranged<AtLeastZero> laser_value_5;

  [[nodiscard]] static codec::Decoded<Laser> decode(codec::BitReader& reader) noexcept;
  friend bool operator==(const Laser&, const Laser&) = default;
};

struct PointDefence {
  bool flag;
  Ranged<AboveZero> range_m;  // inside it missiles are shot down
  Ranged<AboveZero> pd_value_1;
  Ranged<AboveZero> pd_value_2;
  Ranged<ZeroToOne> pd_value_3;
  Ranged<AboveZero> pd_value_4;

  [[nodiscard]] static codec::Decoded<PointDefence> decode(codec::BitReader& reader) noexcept;
  friend bool operator==(const PointDefence&, const PointDefence&) = default;
};

struct Launcher {
  static constexpr float kMaxLauncherValue1 = 120.0f;

  std::uint8_t per_cell;  // 1 or 2
  float launcher_value_1;  // above zero and at most 120
  Ranged<AboveZero> launcher_value_2;
  NonZeroU16 salvo_cap;
  Ranged<AboveZero> launcher_value_3;
  MissileFlight flight;

  // The missiles of a full salvo from a body with `cells` launch cells.
  [[nodiscard]] std::uint16_t full_salvo(std::uint16_t cells) const noexcept;

  [[nodiscard]] static codec::Decoded<Launcher> decode(codec::BitReader& reader) noexcept;

  // Every field, the flight bit for bit; the other floats are above zero (neither zero nor NaN),
  // where equal values are equal bits. The renderer is sent a class's launcher again when this
  // says it changed.
  friend bool operator==(const Launcher&, const Launcher&) = default;
};

namespace class_kind {
struct Ship {  // 0
  Points price;  // the default price; the match settings may override it
  Strength strength;
  Drive drive;
  Steering steering;
  Locks locks;
};
struct Station {  // 1
  Ranged<AboveZero> station_value_1;
  Ranged<AboveZero> station_value_2;
};
}  // namespace class_kind
using ClassKind = std::variant<class_kind::Ship, class_kind::Station>;

[[nodiscard]] codec::Decoded<ClassKind> decode_class_kind(codec::BitReader& reader) noexcept;

struct ShipClass {
  PlayerName name;
  AssetName asset;
  Ranged<AboveZero> class_value_1;
  ClassKind kind;
  Ranged<AtLeastZero> shield_regen_per_s;
  Ranged<AtLeastZero> class_value_3;
  Ranged<AboveZero> radar_range_m;
  std::optional<Laser> laser;
  std::optional<Launcher> launcher;
  std::optional<PointDefence> point_defence;

  [[nodiscard]] bool is_ship() const noexcept { return std::holds_alternative<class_kind::Ship>(kind); }
  [[nodiscard]] static codec::Decoded<ShipClass> decode(codec::BitReader& reader);
};

// Which list of rules refused a class.
enum class ClassRuleKind : std::uint8_t {
  Station = 0,  // a station carries a weapon
  Ship = 1,     // the hull or the drive
  Flight = 2,   // the launcher's flight data
};
struct ClassRefusal {
  std::string_view rule;  // "ship.drive.speed_cap", "missiles.flight.drag", "laser", ...
  ClassRuleKind kind;
  friend bool operator==(const ClassRefusal&, const ClassRefusal&) = default;
};

// Empty when the class passes its rules; otherwise the first rule it breaks.
[[nodiscard]] std::optional<ClassRefusal> class_refusal(const ShipClass& ship_class) noexcept;

// The classes a match shows, in order; a class's ClassId is its index. Exactly one is the station.
class ShownClasses {
 public:
  static constexpr std::size_t kMaxClasses = 16;

  // Empty when a class is refused, or when there is no station or a second one.
  [[nodiscard]] static std::optional<ShownClasses> checked(std::vector<ShipClass> classes);

  // BadLength at the count above 16; OutOfRange at the count for a refused list.
  [[nodiscard]] static codec::Decoded<ShownClasses> decode(codec::BitReader& reader);

  // The classes with their ClassId (a running index from 0), in order.
  [[nodiscard]] auto iter() const {
    return std::views::iota(std::size_t{0}, classes_.size()) | std::views::transform([this](std::size_t i) {
             return std::pair<ClassId, const ShipClass&>(ClassId{static_cast<std::uint16_t>(i)}, classes_[i]);
           });
  }
  [[nodiscard]] std::span<const ShipClass> classes() const noexcept { return classes_; }
  [[nodiscard]] const ShipClass* find(ClassId id) const noexcept {
    return id.value < classes_.size() ? &classes_[id.value] : nullptr;
  }
  [[nodiscard]] std::uint16_t station() const noexcept { return station_; }

 private:
  ShownClasses(std::vector<ShipClass> classes, std::uint16_t station) : classes_(std::move(classes)), station_(station) {}
  std::vector<ShipClass> classes_;
  std::uint16_t station_;
};

}  // namespace vey_protocol
