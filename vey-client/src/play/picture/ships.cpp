/*
 * Applies ship records to the held ships, the contact marks and the locks, and answers what the
 * picture shows of them. An entry may start from a motion or orders alone; it stays out of the
 * picture until an appearance brings it in along with the waiting motion. Accepted motions go to
 * the kept second, but to the scene changes only while the ship is in the picture. A departure
 * erases the entry and leaves the contact mark, against which later records are checked. Methods
 * that can write renew the stamp first, even if they then refuse the record.
 */
#include "vey-client/src/play/picture/ships.hpp"

#include <limits>

namespace vey_client::play::picture {
namespace {

using vey_shader_common::GridPos;

// Spans are narrowed to 32 bits before the segment maths, so longer ones are refused: a span of
// exactly 2^32 ticks would otherwise come out as 0.
constexpr Tick kSpanLimit = Tick{1} << 32;

// Compares two optionals, so with no viewer the ships that have no player as owner count as own.
bool owned_by(const vey_protocol::ShipAppears& appearance, std::optional<PlayerId> viewer) {
  return owner_id(appearance.owner) == viewer;
}

// The result points into the held entry, so it must not outlive a change to that entry. Health is
// given for any ship, standing orders and turn only to the owner.
SeenShip seen_of(const HeldShip& held, const presence::In& in, std::optional<PlayerId> viewer) {
  const bool own = owned_by(in.appearance, viewer);
  return SeenShip{.owner = owner_id(in.appearance.owner),
                  .health = held.health ? &*held.health : nullptr,
                  .standing = own && held.standing ? &*held.standing : nullptr,
                  .ship = in.appearance.ship,
                  .class_id = in.appearance.class_id,
                  .number = in.appearance.number.value(),
                  .turn = own ? held.turn : std::nullopt,
                  .team = in.appearance.team};
}

}  // namespace

std::optional<PlayerId> owner_id(const vey_protocol::Owner& owner) {
  if (const auto* player = std::get_if<vey_protocol::owner::Player>(&owner)) return player->id;
  return std::nullopt;
}

std::uint8_t team_byte(vey_protocol::Team team) { return static_cast<std::uint8_t>(team); }

// Both alternatives hold a motion, so this works in or out of the picture. The reference dies when
// presence switches to the other alternative.
std::optional<ShipMotion>& HeldShip::motion() {
  return std::visit([](auto& p) -> std::optional<ShipMotion>& { return p.motion; }, presence);
}
const std::optional<ShipMotion>& HeldShip::motion() const {
  return std::visit([](const auto& p) -> const std::optional<ShipMotion>& { return p.motion; }, presence);
}

// The stamp is renewed here because the caller can write through the returned reference.
HeldShip& Ships::held_or_new(ShipId ship) {
  stamp_.renew();
  return held_[ship];
}

const HeldShip* Ships::held(ShipId ship) const {
  const auto found = held_.find(ship);
  return found == held_.end() ? nullptr : &found->second;
}

HeldShip* Ships::held(ShipId ship) {
  stamp_.renew();
  const auto found = held_.find(ship);
  return found == held_.end() ? nullptr : &found->second;
}

const Contact* Ships::contact(ShipId ship) const {
  const auto found = contacts_.find(ship);
  return found == contacts_.end() ? nullptr : &found->second;
}

bool Ships::moving(ShipId ship) const {
  const HeldShip* held = this->held(ship);
  return held != nullptr && held->in_picture() != nullptr && held->in_picture()->motion.has_value();
}

// A record must be later than both the last appearance and the last departure: after appearing at
// 100 and leaving at 140, tick 140 is refused and 141 accepted. If the ship is already in the
// picture, its stored appearance stays and nothing goes to the renderer.
bool Ships::appears(const vey_protocol::ShipAppears& record, Tick tick, KeptSecond& kept, SceneChanges& changes) {
  stamp_.renew();
  kept.appeared(record.ship, tick, record.class_id, team_byte(record.team));
  Contact& contact = contacts_[record.ship];
  std::optional<Tick> latest = contact.appeared;
  if (contact.gone && (!latest || contact.gone->tick > *latest)) latest = contact.gone->tick;
  if (latest && tick <= *latest) return true;
  contact.appeared = tick;

  HeldShip& held = held_[record.ship];
  if (const auto* out = std::get_if<presence::Out>(&held.presence)) {
    // Copied out first, since the assignment below destroys the alternative it lives in and the
    // motion is still needed for the scene change.
    const std::optional<ShipMotion> motion = out->motion;
    held.presence = presence::In{motion, record};
    ship_appeared(changes, record);
    if (motion) ship_moved(changes, record.ship, *motion);
  }
  return false;
}

// Makes an entry for an unknown ship; its motion then waits out of the picture until the
// appearance comes.
bool Ships::whole(const vey_protocol::ShipWhole& record, KeptSecond& kept, SceneChanges& changes) {
  stamp_.renew();
  HeldShip& held = held_[record.ship];
  std::optional<ShipMotion>& slot = held.motion();
  const ShipMotion motion = motion_of(record.motion);
  // Only an older record is refused; one of the same tick replaces the held motion.
  if (slot && slot->tick > motion.tick) return true;
  slot = motion;
  kept.push(record.ship, motion);
  if (held.in_picture() != nullptr) ship_moved(changes, record.ship, motion);
  return false;
}

// Derives the new segment from the held one, so an earlier record must have given the ship a
// motion. Every refusal leaves the held motion as it was.
std::expected<void, ChangeDropped> Ships::change(const vey_protocol::ShipChange& record, Tick tick, KeptSecond& kept,
                                                 SceneChanges& changes) {
  stamp_.renew();
  HeldShip* held = this->held(record.ship);
  if (held == nullptr) return std::unexpected(ChangeDropped::UnknownShip);
  std::optional<ShipMotion>& slot = held->motion();
  if (!slot) return std::unexpected(ChangeDropped::NoSegment);
  // The order matters: the difference is taken only once tick is known not to lie before the held
  // motion.
  if (tick < slot->tick || tick - slot->tick >= kSpanLimit) return std::unexpected(ChangeDropped::Span);
  const auto next = slot->segment.next(static_cast<std::uint32_t>(tick - slot->tick), record.acceleration,
                                       record.angular_acceleration);
  if (!next) {
    return std::unexpected(next.error() == vey_shader_common::NextError::OffGrid ? ChangeDropped::OffGrid
                                                                                   : ChangeDropped::OutOfRange);
  }
  slot = ShipMotion{tick, *next};
  kept.push(record.ship, *slot);
  if (held->in_picture() != nullptr) ship_moved(changes, record.ship, *slot);
  return {};
}

// A departure at the very tick of the appearance is accepted, but a second one at the same tick as
// the first is refused.
std::optional<ShipEndOf> Ships::gone(ShipId ship, const vey_protocol::ShipGoneWhy& why, Tick tick, KeptSecond& kept) {
  stamp_.renew();
  Contact& contact = contacts_[ship];
  if (contact.appeared && tick < *contact.appeared) return std::nullopt;
  if (contact.gone && tick <= contact.gone->tick) return std::nullopt;

  ShipEndOf end = ship_end_of::OutOfSight{};
  if (std::holds_alternative<vey_protocol::ship_gone_why::Ended>(why)) {
    contact.gone = GoneMark{GoneMark::Kind::Ended, tick};
    // Only an ended ship loses its locks, both as locker and as target; one that went out of sight
    // keeps them.
    std::erase_if(locks_, [ship](const auto& entry) { return entry.first.first == ship || entry.first.second == ship; });
    kept.end(ship, KeptEnd{KeptEnd::Kind::Ended, tick}, std::nullopt);
    end = ship_end_of::Ended{};
  } else {
    contact.gone = GoneMark{GoneMark::Kind::OutOfSight, tick};
    const auto& unseen = std::get<vey_protocol::ship_gone_why::Unseen>(why);
    std::optional<ShipMotion> final_motion;
    if (unseen.motion) {
      final_motion = motion_of(*unseen.motion);
      end = ship_end_of::OutOfSightWith{*final_motion};
    }
    kept.end(ship, KeptEnd{KeptEnd::Kind::LeftPicture, tick}, final_motion);
  }
  // Health, orders and waypoint ids go with the entry, so a ship that returns starts afresh.
  held_.erase(ship);
  return end;
}

void Ships::lock(const vey_protocol::LockChange& record, Tick tick) {
  stamp_.renew();
  const auto [entry, made] = locks_.try_emplace({record.locker, record.target}, PairLock{std::nullopt, tick, tick});
  PairLock& lock = entry->second;
  if (tick < lock.tick) return;
  // The start moves only for a new or cleared lock, or when a held one goes back to making. Making
  // at 100 and held at 160 keeps since at 100; making again at 200 sets it to 200.
  const bool restarted = !lock.state || (std::holds_alternative<vey_protocol::lock_state::Held>(*lock.state) &&
                                         record.state &&
                                         std::holds_alternative<vey_protocol::lock_state::Making>(*record.state));
  if (restarted) lock.since = tick;
  lock.state = record.state;
  lock.tick = tick;
}

void Ships::standing(ShipId ship, const vey_protocol::StandingOrders& orders) {
  stamp_.renew();
  HeldShip& held = held_[ship];
  held.standing = orders;
  // The ids are fixed by the first orders, even as an empty list when those had no path; later
  // orders replace only the orders.
  if (held.waypoint_ids) return;
  held.waypoint_ids.emplace();
  if (const auto* path = std::get_if<vey_protocol::movement::Path>(&orders.movement)) {
    for (const vey_protocol::Waypoint& waypoint : path->path.waypoints()) held.waypoint_ids->push_back(waypoint.id.value);
  }
}

std::optional<SeenShip> Ships::seen(ShipId ship, std::optional<PlayerId> viewer) const {
  const HeldShip* held = this->held(ship);
  if (held == nullptr || held->in_picture() == nullptr) return std::nullopt;
  return seen_of(*held, *held->in_picture(), viewer);
}

std::vector<SeenShip> Ships::seen_all(std::optional<PlayerId> viewer) const {
  std::vector<SeenShip> seen;
  seen_all(viewer, seen);
  return seen;
}

void Ships::seen_all(std::optional<PlayerId> viewer, std::vector<SeenShip>& seen) const {
  seen.clear();
  seen.reserve(held_.size());
  // Two passes over the id-ordered map put own ships first without a sort.
  for (const bool own : {true, false}) {
    for (const auto& [id, held] : held_) {
      const presence::In* in = held.in_picture();
      if (in != nullptr && owned_by(in->appearance, viewer) == own) seen.push_back(seen_of(held, *in, viewer));
    }
  }
}

std::vector<SeenLock> Ships::locks() const {
  std::vector<SeenLock> seen;
  for (const auto& [pair, lock] : locks_) {
    // A pair with no state stays in the table for its tick, which still refuses older records, but
    // isn't shown.
    if (lock.state) seen.push_back(SeenLock{*lock.state, pair.first, pair.second, lock.since});
  }
  return seen;
}

// Reads the kept motions instead of the newest one, so a tick before the latest change can still
// be placed.
std::optional<GridPos> Ships::position(ShipId ship, Tick tick, const KeptSecond& kept) const {
  if (!moving(ship)) return std::nullopt;
  const KeptShip* kept_ship = kept.ship(ship);
  if (kept_ship == nullptr) return std::nullopt;
  const ShipMotion* motion = motion_in_force(kept_ship->motions, tick);
  if (motion == nullptr || tick < motion->tick || tick - motion->tick >= kSpanLimit) return std::nullopt;
  // There are 20 ticks to a second, so 30 ticks after the motion's start is 1.5 s.
  const auto sample = motion->segment.at(static_cast<float>(static_cast<std::uint32_t>(tick - motion->tick)) / 20.0f);
  if (!sample) return std::nullopt;
  return sample->position;
}

// Replays the ships in the picture without changing the table, each appearance ahead of its motion
// as in appears.
void Ships::reappear(SceneChanges& changes) const {
  for (const auto& [id, held] : held_) {
    const presence::In* in = held.in_picture();
    if (in == nullptr) continue;
    ship_appeared(changes, in->appearance);
    if (in->motion) ship_moved(changes, id, *in->motion);
  }
}

DrawnShip drawn_pose(const vey_shader_common::ShipRow& row, GridPos origin, std::uint32_t tick, float fraction) {
  const vey_shader_common::ShipPlace place = vey_shader_common::ship_place(row, tick, fraction);
  const vey_shader_common::Pose pose = vey_shader_common::pose(place, origin);
  // Seconds since the row's start, at 0.05 s a tick: start 100, tick 130 and fraction 0.5 give
  // 1.525 s. The signed cast makes a row that starts after tick count as negative time instead of
  // a huge span.
  const float s = (static_cast<float>(static_cast<std::int32_t>(tick - row.start_tick)) + fraction) * 0.05f;
  // The row holds whole steps, so each is scaled to real units before adding acceleration × time.
  const auto velocity = [&](int v, int a) {
    return static_cast<float>(v) * vey_shader_common::kVelocityStep +
           static_cast<float>(a) * vey_shader_common::kAccelerationStep * s;
  };
  return DrawnShip{
      .rotation = vey_shader_common::vec4(pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]),
      .place = vey_shader_common::vec3(pose.position[0], pose.position[1], pose.position[2]),
      .velocity = vey_shader_common::vec3(velocity(row.velocity.x, row.acceleration.x),
                                          velocity(row.velocity.y, row.acceleration.y),
                                          velocity(row.velocity.z, row.acceleration.z))};
}

}  // namespace vey_client::play::picture
