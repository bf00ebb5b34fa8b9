#pragma once
// The picture's ship table: per ship its newest motion, its appearance and the per-ship state the
// record dispatch stores (health, magazine, turn value, standing orders), the contact marks that
// let the dispatch refuse records about ships that left the picture, and the locks between ships.
// Every motion goes into the kept second; the renderer hears of ships through scene changes.
//
//   if (ships.appears(record, tick, kept, changes)) unplaced.count(…OlderContact);
//   for (const SeenShip& ship : ships.seen_all(viewer)) …
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/src/records.hpp"
#include "shader-common/src/view.hpp"
#include "vey-client/src/play/picture/changes.hpp"
#include "vey-client/src/play/picture/kept.hpp"
#include "vey-client/src/play/picture/stamp.hpp"
#include "vey-client/src/play/picture/unplaced.hpp"

namespace vey_client::play::picture {

using vey_protocol::PlayerId;

namespace presence {
struct Out {  // not in the picture; a motion received meanwhile waits here
  std::optional<ShipMotion> motion;
};
struct In {
  std::optional<ShipMotion> motion;
  vey_protocol::ShipAppears appearance;
};
}  // namespace presence
using Presence = std::variant<presence::Out, presence::In>;

struct HeldShip {
  std::optional<Tick> last_beam;
  Presence presence = presence::Out{};
  std::optional<std::vector<std::uint8_t>> waypoint_ids;  // of the first standing orders seen
  std::optional<vey_protocol::StandingOrders> standing;
  std::optional<vey_protocol::Health> health;
  std::optional<vey_protocol::OwnMagazine> magazine;
  std::optional<std::uint8_t> turn;
  std::uint8_t next_waypoint = 0;

  [[nodiscard]] const presence::In* in_picture() const { return std::get_if<presence::In>(&presence); }
  [[nodiscard]] std::optional<ShipMotion>& motion();
  [[nodiscard]] const std::optional<ShipMotion>& motion() const;
};

struct GoneMark {
  enum class Kind : std::uint8_t { OutOfSight = 0, Ended = 1 };
  Kind kind;
  Tick tick;
};

struct Contact {
  std::optional<Tick> appeared;
  std::optional<GoneMark> gone;
};

struct PairLock {
  std::optional<vey_protocol::LockState> state;
  Tick since;
  Tick tick;
};

struct SeenShip {
  std::optional<PlayerId> owner;
  const vey_protocol::Health* health;
  const vey_protocol::StandingOrders* standing;  // own ships only
  ShipId ship;
  vey_protocol::ClassId class_id;
  std::uint16_t number;
  std::optional<std::uint8_t> turn;  // own ships only
  vey_protocol::Team team;
};

struct SeenLock {
  vey_protocol::LockState state;
  ShipId locker;
  ShipId target;
  Tick since;
};

// Where a GPU row draws its ship, relative to an origin, and the ship's velocity.
struct DrawnShip {
  vey_shader_common::vec4 rotation;
  vey_shader_common::vec3 place;     // metres from the origin
  vey_shader_common::vec3 velocity;  // m/s
};

[[nodiscard]] std::optional<PlayerId> owner_id(const vey_protocol::Owner& owner);
[[nodiscard]] std::uint8_t team_byte(vey_protocol::Team team);

// The ship table carries a stamp (stamp.hpp) that is new once it may have changed: every
// non-const way in takes one.
class Ships {
 public:
  // New whenever the table may have changed: what was read of it under one stamp (the seen
  // ships, and the records they point at) holds while it stays.
  [[nodiscard]] std::uint64_t stamp() const { return stamp_.value(); }

  // True when the record is refused as older than the ship's contact.
  [[nodiscard]] bool appears(const vey_protocol::ShipAppears& record, Tick tick, KeptSecond& kept,
                             SceneChanges& changes);
  // True when the record is refused as older than the held motion.
  [[nodiscard]] bool whole(const vey_protocol::ShipWhole& record, KeptSecond& kept, SceneChanges& changes);
  [[nodiscard]] std::expected<void, ChangeDropped> change(const vey_protocol::ShipChange& record, Tick tick,
                                                          KeptSecond& kept, SceneChanges& changes);
  // Empty when refused as older than the ship's contact.
  [[nodiscard]] std::optional<ShipEndOf> gone(ShipId ship, const vey_protocol::ShipGoneWhy& why, Tick tick,
                                              KeptSecond& kept);
  void lock(const vey_protocol::LockChange& record, Tick tick);
  void standing(ShipId ship, const vey_protocol::StandingOrders& orders);

  // FIXME: a ship held without a motion (no record placed it yet) is seen here too, where the UI
  // wants it unseen; `Item::name` checks `moving` itself until this gives none for it.
  [[nodiscard]] std::optional<SeenShip> seen(ShipId ship, std::optional<PlayerId> viewer) const;
  // Own ships in id order, then the others in id order.
  [[nodiscard]] std::vector<SeenShip> seen_all(std::optional<PlayerId> viewer) const;
  // The same into `seen` (emptied first), whose room a caller keeps from frame to frame.
  void seen_all(std::optional<PlayerId> viewer, std::vector<SeenShip>& seen) const;
  [[nodiscard]] std::vector<SeenLock> locks() const;
  [[nodiscard]] std::optional<vey_shader_common::GridPos> position(ShipId ship, Tick tick,
                                                                   const KeptSecond& kept) const;
  void reappear(SceneChanges& changes) const;

  // The ship's record, made (out of the picture) when missing.
  HeldShip& held_or_new(ShipId ship);
  [[nodiscard]] const HeldShip* held(ShipId ship) const;
  [[nodiscard]] HeldShip* held(ShipId ship);
  [[nodiscard]] const Contact* contact(ShipId ship) const;
  // In the picture with a motion: what a salvo's target must be.
  [[nodiscard]] bool moving(ShipId ship) const;

  [[nodiscard]] const std::map<ShipId, HeldShip>& all() const { return held_; }
  [[nodiscard]] const std::map<ShipId, Contact>& contacts() const { return contacts_; }
  [[nodiscard]] const std::map<std::pair<ShipId, ShipId>, PairLock>& pair_locks() const { return locks_; }

 private:
  std::map<ShipId, HeldShip> held_;
  std::map<ShipId, Contact> contacts_;
  std::map<std::pair<ShipId, ShipId>, PairLock> locks_;
  Stamp stamp_;
};

[[nodiscard]] DrawnShip drawn_pose(const vey_shader_common::ShipRow& row, vey_shader_common::GridPos origin,
                                   std::uint32_t tick, float fraction);

}  // namespace vey_client::play::picture
