#pragma once
// The lock overlays: the selected ship's locks and active target, the enemy locks on the player's
// own ships grouped per threatened ship (which the panels and labels read too), the enemy lockers,
// and the lines from lockers to their targets.
//
//   tactical::make_locks(view, lists.locks);                         // once a frame, then lent:
//   view.lend_locks(&lists.locks);
//   for (const Threat& threat : tactical::lent_or_made(view, room).threats) …
//   tactical::lock_marks(ui, settings, view, time, overlays.entries);
//
// Entries map to the renderer's overlay kinds as: a made lock and a lock being made → `Lock`
// (with its times), the active target → `Halo`, a threatened own ship → `Chevron` (blinking while
// none of its locks is made), an enemy locker → `Pointers`, a lock line → `Line`. Main thread only.
#include <cstdint>
#include <span>
#include <vector>

#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/src/play/ui/weapons/locks.hpp"
#include "vey-render/src/face/records.hpp"

namespace vey_client::play::ui::tactical {

using vey_protocol::ShipId;
using weapons::SeenLock;

// Packed colours (red in the low byte) and widths of the lock entries.
inline constexpr std::uint32_t kLockRed = palette::packed(palette::kAlarm);
inline constexpr std::uint32_t kActiveWhite = palette::packed(palette::kWhite);
inline constexpr std::uint32_t kOwnLine = palette::packed(palette::kOwn, 70);
inline constexpr std::uint32_t kEnemyLine = palette::packed(palette::kAlarm, 75);
inline constexpr float kLockWeight = 2.0f;
inline constexpr float kMarkWeight = 1.0f;

// The enemy locks on one of the player's own ships.
struct Threat {
  ShipId ship;
  std::uint64_t made = 0;
  std::uint64_t total = 0;
  friend bool operator==(const Threat&, const Threat&) = default;
};

// An ordered set of ship ids, kept as an ascending vector: a frame's sets cost one allocation each.
using ShipSet = std::vector<ShipId>;

// The viewer's own ships, the enemy locks on them and their threats: one record a frame, which
// `Ui::frame` makes in its lists and lends through the view to the panels, the labels and the lock
// marks. A reader run without a frame (a pass alone, a test) makes its own.
struct FrameLocks {
  ShipSet own;
  std::vector<SeenLock> enemy;  // sorted by (target, locker)
  std::vector<Threat> threats;  // one per run of equal targets in `enemy`
};

// The viewer's own ships: the leading run of own ships in the picture's seen list, ascending.
[[nodiscard]] ShipSet my_ids(const PictureView& view);
// Every lock on a ship of the set, by any locker, sorted by (target, locker).
[[nodiscard]] std::vector<SeenLock> enemy_locks_on(std::span<const ShipId> ships, const PictureView& view);
// The same three into lists the caller keeps (each emptied first), so that a frame takes no heap:
// the own ships, the locks on them, and one threat per run of equal targets, in the list's order.
void my_ids(const PictureView& view, ShipSet& own);
void enemy_locks(const PictureView& view, ShipSet& own, std::vector<SeenLock>& found);
void threats(std::span<const SeenLock> locks, std::vector<Threat>& found);
// The three into the record (each list emptied first).
void make_locks(const PictureView& view, FrameLocks& made);
// The view's lent record, else the record made into `room`.
[[nodiscard]] const FrameLocks& lent_or_made(const PictureView& view, FrameLocks& room);
// The locks held or made by ships of the set, sorted by (locker, target).
[[nodiscard]] std::vector<SeenLock> my_locks(std::span<const ShipId> ships, const PictureView& view);

// Appends the frame's lock entries, in order: the selected ship's locks and active target, the
// threatened own ships, the enemy lockers the picture sees, the own lock lines, then the enemy
// lock lines as the `locker_lines` setting asks.
void lock_marks(const Ui& ui, const settings::UiSettings& settings, const PictureView& view,
                vey_render::view::RenderTime time, std::vector<vey_render::overlay::Overlay>& entries);

}  // namespace vey_client::play::ui::tactical
