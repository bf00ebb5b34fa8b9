#pragma once
// The one record through which the match picture tells the renderer what changed in a scene.
// The picture appends changes to a list it owns; once a frame the whole list is handed to the
// scene, which drains it in order. A change is plain data: it owns no heap memory, is copied by
// value and is complete in itself, so a list can be dropped or moved without visiting it.
//
//   SceneChanges changes;                                   // the picture's list
//   changes.push_back(scene::ShipMoved{ship, tick, motion});
//   std::visit([&](const auto& c) { … }, changes.front());  // the alternative's index is its number
//
// Nothing here needs the GPU: the picture and its tests build changes without a device.
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "protocol/src/classes.hpp"
#include "protocol/src/ids.hpp"
#include "protocol/src/records.hpp"
#include "protocol/src/teams.hpp"
#include "shader-common/src/missile.hpp"
#include "shader-common/src/motion.hpp"

namespace vey_render::scene {

using vey_protocol::ClassId;
using vey_protocol::MissileId;
using vey_protocol::MountRef;
using vey_protocol::ShipId;
using vey_protocol::Team;
using vey_protocol::Tick;

// An installed model kind, as the renderer hands it out.
using KindId = std::uint32_t;
// A placed object of the scene (a rock or a station).
using PropId = std::uint32_t;

// True when two padding-free records hold the same bits (floats compared bit for bit).
template <class T>
[[nodiscard]] constexpr bool same_bits(const T& a, const T& b) noexcept {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0 && alignof(T) == 4);
  return std::bit_cast<std::array<std::uint32_t, sizeof(T) / 4>>(a) ==
         std::bit_cast<std::array<std::uint32_t, sizeof(T) / 4>>(b);
}

// A ship's motion segment and the tick it runs from.
struct ShipMotion {
  Tick tick;
  vey_shader_common::MotionSegment segment;
  friend bool operator==(const ShipMotion&, const ShipMotion&) = default;
};

// A target's motion frozen at a tick: the tick and the motion in force then.
struct FrozenMotion {
  Tick tick;
  ShipMotion motion;
  friend bool operator==(const FrozenMotion&, const FrozenMotion&) = default;
};

// A salvo as the match picture keeps it. Member k is missile first + k, launched at the tick of
// member 0 + k × interval.
struct SceneChain {
  enum class Kind : std::uint32_t {
    Launched = 0,   // the launch record was seen, no target freeze attached
    Frozen = 1,     // the launch record was seen, the target's frozen motion attached
    FromWhole = 2,  // built from a whole missile record: only target, class and team are known
  };
  Kind kind;
  std::optional<FrozenMotion> freeze;              // Frozen only
  std::optional<vey_protocol::LaunchChain> chain;  // Launched and Frozen
  Tick tick;                                       // the launch record's tick
  ClassId class_id;                                // the launcher's class
  Team team;                                       // the launcher's team
  ShipId target;
  friend bool operator==(const SceneChain&, const SceneChain&) = default;
};

// One missile caught up to a tick: the flight state after its last step.
struct Flying {
  std::optional<FrozenMotion> freeze;  // the target's frozen motion, when attached
  // The launcher's state at the launch while it still shapes the flight (inside the guidance
  // window), so that the GPU flies the young missile on as the catch-up did.
  std::optional<vey_shader_common::LaunchState> launcher;
  vey_shader_common::MissileState state;
  MissileId missile;
  MissileId chain;  // the first missile of its salvo
  ShipId target;
  Tick at;  // the tick the state is at
  ClassId class_id;
  Team team;
  std::uint32_t launch_tick;
  friend bool operator==(const Flying& a, const Flying& b) {
    const bool launchers = a.launcher.has_value() == b.launcher.has_value() &&
                           (!a.launcher || same_bits(*a.launcher, *b.launcher));
    return a.freeze == b.freeze && launchers && same_bits(a.state, b.state) && a.missile == b.missile && a.chain == b.chain &&
           a.target == b.target && a.at == b.at && a.class_id == b.class_id && a.team == b.team &&
           a.launch_tick == b.launch_tick;
  }
};

// The end that a ship-gone change carries.
namespace ship_end {
struct OutOfSight {  // 0: gone out of sight, no last motion
  friend bool operator==(const OutOfSight&, const OutOfSight&) = default;
};
struct OutOfSightWith {  // 1: gone out of sight with its last motion
  FrozenMotion last;
  friend bool operator==(const OutOfSightWith&, const OutOfSightWith&) = default;
};
struct Ended {  // 2: the ship ended
  friend bool operator==(const Ended&, const Ended&) = default;
};
}  // namespace ship_end
using ShipEnd = std::variant<ship_end::OutOfSight, ship_end::OutOfSightWith, ship_end::Ended>;

// The fifteen changes, numbered in declaration order.
struct ShipMoved {  // 0
  ShipId ship;
  Tick tick;
  ShipMotion motion;  // the ship's motion from that tick
  friend bool operator==(const ShipMoved&, const ShipMoved&) = default;
};
struct ShipGone {  // 1
  ShipEnd end;
  ShipId ship;
  Tick tick;  // of the record that removed the ship
  friend bool operator==(const ShipGone&, const ShipGone&) = default;
};
struct ChainLaunched {  // 2
  SceneChain chain;
  friend bool operator==(const ChainLaunched&, const ChainLaunched&) = default;
};
struct MissileLaunched {  // 3: a member's launch, as the shared guidance starts it
  vey_shader_common::MissileState missile;
  MissileId id;
  vey_shader_common::LaunchState launcher;
  friend bool operator==(const MissileLaunched& a, const MissileLaunched& b) {
    return same_bits(a.missile, b.missile) && a.id == b.id && same_bits(a.launcher, b.launcher);
  }
};
struct VolleyFlying {  // 4
  Flying flying;
  friend bool operator==(const VolleyFlying&, const VolleyFlying&) = default;
};
struct MissileBurnout {  // 5
  MissileId missile;
  Tick tick;
  friend bool operator==(const MissileBurnout&, const MissileBurnout&) = default;
};
struct MissileLockBreak {  // 6
  ShipId ship;  // the ship whose track broke
  Tick tick;
  ShipMotion motion;  // frozen at that tick
  friend bool operator==(const MissileLockBreak&, const MissileLockBreak&) = default;
};
struct MissileGone {  // 7
  // The missile-gone record's why (0 to 4); 4 also for a missile launched after its launcher ended.
  std::uint32_t why;
  MissileId missile;
  Tick tick;
  friend bool operator==(const MissileGone&, const MissileGone&) = default;
};
inline constexpr std::uint32_t kLaunchedAfterLauncherGone = 4;
struct PdFired {  // 8
  vey_protocol::PdFire fire;  // the mount, and the target missile with its series when it aims
  Tick tick;
  friend bool operator==(const PdFired&, const PdFired&) = default;
};
struct BeamShot {  // 9
  Tick tick;
  MountRef shooter;
  ShipId target;
  bool hit;
  friend bool operator==(const BeamShot&, const BeamShot&) = default;
};
struct ClassWeapons {  // 10
  std::optional<vey_protocol::Launcher> launcher;
  std::optional<float> laser;
  std::optional<vey_protocol::PointDefence> point_defence;
  ClassId class_id;
  friend bool operator==(const ClassWeapons& a, const ClassWeapons& b) {
    const bool launchers = a.launcher == b.launcher;
    const bool lasers = a.laser.has_value() == b.laser.has_value() &&
                        (!a.laser || std::bit_cast<std::uint32_t>(*a.laser) == std::bit_cast<std::uint32_t>(*b.laser));
    return launchers && lasers && a.point_defence == b.point_defence && a.class_id == b.class_id;
  }
};
struct ClassModel {  // 11
  KindId kind;
  ClassId class_id;
  friend bool operator==(const ClassModel&, const ClassModel&) = default;
};
struct ShipAppeared {  // 12: the ship-appears record as received
  vey_protocol::ShipAppears appears;
  friend bool operator==(const ShipAppeared&, const ShipAppeared&) = default;
};
struct PlacedSet {  // 13
  PropId placed;
  KindId kind;
  std::array<float, 4> rotation;  // unit quaternion x, y, z, w
  vey_shader_common::GridPos position;
  friend bool operator==(const PlacedSet&, const PlacedSet&) = default;
};
struct PlacedRemoved {  // 14
  PropId placed;
  friend bool operator==(const PlacedRemoved&, const PlacedRemoved&) = default;
};

using SceneChange = std::variant<ShipMoved, ShipGone, ChainLaunched, MissileLaunched, VolleyFlying, MissileBurnout,
                                 MissileLockBreak, MissileGone, PdFired, BeamShot, ClassWeapons, ClassModel,
                                 ShipAppeared, PlacedSet, PlacedRemoved>;
using SceneChanges = std::vector<SceneChange>;

// A flying missile with its launcher's state is the largest change.
inline constexpr std::size_t kSceneChangeBytes = 272;
inline constexpr std::size_t kPayloadBytes = 264;

namespace detail {
template <class... T>
constexpr bool plain_payloads(std::variant<T...>*) {
  return ((std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> && sizeof(T) <= kPayloadBytes) &&
          ...);
}
}  // namespace detail
static_assert(std::variant_size_v<SceneChange> == 15);
static_assert(detail::plain_payloads(static_cast<SceneChange*>(nullptr)));
static_assert(std::is_trivially_copyable_v<SceneChange> && std::is_trivially_destructible_v<SceneChange>);
static_assert(sizeof(SceneChange) <= kSceneChangeBytes);

}  // namespace vey_render::scene
