/*
 * Turns the picture's table of ship pairs into lock lists, threat counts per target and overlay
 * entries. make_locks fills a FrameLocks in steps that each read the one before: own ships, the
 * locks on them, then the threats. lock_marks takes that record from the view when one is lent,
 * else builds it locally, and appends its entries after what the list already holds. Locks are
 * filtered by binary search, so the id lists passed in must be ascending.
 */
#include "vey-client/src/play/ui/tactical/locks.hpp"

#include <algorithm>

#include "vey-client/src/play/ui/weapons/orders.hpp"

namespace vey_client::play::ui::tactical {

namespace {

namespace overlay = vey_render::overlay;

overlay::Style locks_style(std::uint32_t colour, float width) { return overlay::Style{colour, width, false, false, false}; }

overlay::Overlay locks_line(ShipId from, ShipId to, std::uint32_t colour) {
  return overlay::Overlay{overlay::target::Ship{from},
                          overlay::entry::Line{overlay::target::Ship{to}, locks_style(colour, kMarkWeight), 0.0f}};
}

// The locks of the table whose `key` end lies in the set, sorted by (key end, other end).
void locks_by(std::span<const ShipId> ships, const PictureView& view, bool by_target, std::vector<SeenLock>& found) {
  found.clear();
  for (const auto& [pair, lock] : view.contents().ships.pair_locks()) {
    // An entry without a state is no lock and is skipped. With ids out of ascending order the
    // search would miss ships and drop their locks without any error.
    if (!lock.state || !std::ranges::binary_search(ships, by_target ? pair.second : pair.first)) continue;
    found.push_back(SeenLock{*lock.state, pair.first, pair.second, lock.since});
  }
  // The table holds one entry per pair: the pair is a total key.
  std::ranges::sort(found, [by_target](const SeenLock& a, const SeenLock& b) {
    return by_target ? std::pair(a.target, a.locker) < std::pair(b.target, b.locker)
                     : std::pair(a.locker, a.target) < std::pair(b.locker, b.target);
  });
}

std::vector<SeenLock> locks_by(std::span<const ShipId> ships, const PictureView& view, bool by_target) {
  std::vector<SeenLock> found;
  // The table's size is an upper bound, since the filter can drop entries but adds none.
  found.reserve(view.contents().ships.pair_locks().size());
  locks_by(ships, view, by_target, found);
  return found;
}

}  // namespace

ShipSet my_ids(const PictureView& view) {
  ShipSet own;
  own.reserve(view.contents().ships.all().size());
  my_ids(view, own);
  return own;
}

void my_ids(const PictureView& view, ShipSet& own) {
  // The run of own ships the frame's seen list leads with, in id order.
  const std::optional<picture::PlayerId> viewer = view.contents().viewer;
  own.clear();
  for (const picture::SeenShip& ship : view.seen_ships()) {
    // Stops at the first ship of another owner: an own ship listed after it would be left out, and
    // so would the locks on it.
    if (ship.owner != viewer) break;
    own.push_back(ship.ship);
  }
}

void enemy_locks(const PictureView& view, ShipSet& own, std::vector<SeenLock>& found) {
  // The own ships come first, because the search for locks on them reads the list just filled.
  my_ids(view, own);
  locks_by(own, view, true, found);
}

std::vector<SeenLock> enemy_locks_on(std::span<const ShipId> ships, const PictureView& view) {
  return locks_by(ships, view, true);
}

// Opens a new threat whenever the target changes, so equal targets must be adjacent, as the sort
// by target leaves them. Targets 3, 3, 7 with just the first lock made give ship 3 with 1 made of
// 2 and ship 7 with 0 of 1. In mixed order a ship would get several threats.
void threats(std::span<const SeenLock> locks, std::vector<Threat>& found) {
  found.clear();
  for (const SeenLock& lock : locks) {
    if (found.empty() || found.back().ship != lock.target) found.push_back(Threat{lock.target, 0, 0});
    found.back().made += weapons::made(lock.state) ? 1 : 0;
    ++found.back().total;
  }
}

std::vector<SeenLock> my_locks(std::span<const ShipId> ships, const PictureView& view) {
  return locks_by(ships, view, false);
}

void make_locks(const PictureView& view, FrameLocks& made) {
  enemy_locks(view, made.own, made.enemy);
  threats(made.enemy, made.threats);
}

// The result refers either to the lent record or to the caller's room, so the room must outlive
// every use of it. With a record lent, the room is left untouched.
const FrameLocks& lent_or_made(const PictureView& view, FrameLocks& room) {
  if (const FrameLocks* lent = view.lent_locks()) return *lent;
  make_locks(view, room);
  return room;
}

void lock_marks(const Ui& ui, const settings::UiSettings& settings, const PictureView& view,
                vey_render::view::RenderTime time, std::vector<overlay::Overlay>& entries) {
  (void)time;
  const picture::Contents& contents = view.contents();
  if (ui.selection.ship) {
    std::vector<SeenLock> held;
    weapons::locks_of(*ui.selection.ship, view, held);
    for (const SeenLock& lock : held) {
      std::optional<overlay::LockTimes> making;
      // A lock still being made carries its start and its completion tick; in another state the
      // times stay empty.
      if (const auto* being = std::get_if<vey_protocol::lock_state::Making>(&lock.state)) {
        making = overlay::LockTimes{{lock.since, 0.0f}, {being->tick, 0.0f}};
      }
      entries.push_back({overlay::target::Ship{lock.target}, overlay::entry::Lock{locks_style(kLockRed, kLockWeight), making}});
    }
    if (const auto active = weapons::active_target(ui, *ui.selection.ship, view)) {
      entries.push_back({overlay::target::Ship{*active}, overlay::entry::Halo{locks_style(kActiveWhite, kMarkWeight)}});
    }
  }
  FrameLocks room;  // used only when no frame lends its record
  const FrameLocks& frame = lent_or_made(view, room);
  const ShipSet& own = frame.own;
  const std::vector<SeenLock>& locks = frame.enemy;
  for (const Threat& threat : frame.threats) {
    // The flag is 1 while none of the ship's locks is made: 0 made of 2 gives 1, 1 made of 2 gives
    // 0.
    entries.push_back({overlay::target::Ship{threat.ship},
                       overlay::entry::Chevron{locks_style(kLockRed, kMarkWeight), std::uint8_t(threat.made == 0 ? 1 : 0)}});
  }
  // Lockers the picture does not see get no mark nor line; their locks still count as threats.
  std::vector<SeenLock> kept;
  ShipSet lockers;
  kept.reserve(locks.size());
  lockers.reserve(locks.size());
  for (const SeenLock& lock : locks) {
    const picture::HeldShip* held = contents.ships.held(lock.locker);
    if (held == nullptr || held->in_picture() == nullptr) continue;  // as `Ships::seen` sees it
    kept.push_back(lock);
    lockers.push_back(lock.locker);
  }
  // The kept locks are ordered by target, so one locker can turn up in separate places. Unique
  // drops adjacent repeats alone, hence the sort first: 9, 4, 9 becomes 4, 9, and each locker gets
  // one mark.
  std::ranges::sort(lockers);
  lockers.erase(std::ranges::unique(lockers).begin(), lockers.end());
  for (const ShipId locker : lockers) {
    entries.push_back({overlay::target::Ship{locker}, overlay::entry::Pointers{locks_style(kLockRed, kMarkWeight)}});
  }
  for (const SeenLock& lock : my_locks(own, view)) entries.push_back(locks_line(lock.locker, lock.target, kOwnLine));
  if (settings.locker_lines == settings::LockerLines::Always) {
    for (const SeenLock& lock : kept) entries.push_back(locks_line(lock.locker, lock.target, kEnemyLine));
  } else if (ui.hover.under) {
    if (const auto* hovered = std::get_if<under::Ship>(&ui.hover.under->is)) {
      for (const SeenLock& lock : kept) {
        // Hovering either end shows the line: a locker shows its targets, a target its lockers.
        if (lock.locker == hovered->ship || lock.target == hovered->ship) {
          entries.push_back(locks_line(lock.locker, lock.target, kEnemyLine));
        }
      }
    }
  }
}

}  // namespace vey_client::play::ui::tactical
