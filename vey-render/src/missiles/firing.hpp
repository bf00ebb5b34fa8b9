#pragma once
// The firing books: one firing per point-defence mount that is shooting at a missile, as a 48-byte
// row of the "firing table" that the missile pass latches gun rounds from and the rounds pass
// draws, the turret's aim at its missile, and when each firing ends and its row comes free.
//
//   books.apply(change, now, fraction, rows, ledger, mounts);   // each change, after the ledger
//   const std::vector<std::uint32_t> freed = books.free_ended(now);   // with the firing table's sync
//   … sync_table of "firing table" with books.rows() and books.changed() …; books.clear_changed();
//
// A firing opens with a turret-firing change naming a missile; it ends with a later firing of the
// same mount, the removal of its shooter or the end of its missile (its end word set, its mount
// free); its row is freed once its last round can no longer fly, and the next firing on that row
// gets another generation word so stale round latches are never reused. Changes naming ships
// without live rows, classes without point defence, unknown kinds or mounts, or missiles without
// rows open nothing. Counters saturate; the generation wraps past u32::MAX to 1. Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "shader-common/src/missiles.hpp"
#include "vey-render/src/assets/mounts.hpp"
#include "vey-render/src/missiles/alloc.hpp"
#include "vey-render/src/missiles/ledger.hpp"
#include "vey-render/src/scene/records/change.hpp"
#include "vey-render/src/scene/records/rows.hpp"

namespace vey_render::missiles::firing {

using vey_protocol::MissileId;
using vey_protocol::MountRef;
using vey_protocol::Tick;
using vey_shader_common::FiringRow;

// How much further than the point-defence range a round flies (at the shared round speed).
inline constexpr float kRoundReach = 1.2f;

// The mount positions of one installed kind that point defence fires from: the turret list for
// turrets, the second mount list (cone frames) for fixed mounts.
struct KindMounts {
  std::span<const assets::mounts::Turret> turrets;
  std::span<const assets::mounts::MountFrame> fixed;
};

// A class's point defence as the ship-class change carries it.
struct ClassDefence {
  float range = 0.0f;     // metres
  float interval = 0.0f;  // seconds between rounds
  float unread[3]{};      // kept, not read here
  bool fixed = false;     // fixed mounts that do not aim
};

struct Firing {
  MountRef mount;
  MissileId missile;
  bool turret = false;
  std::uint32_t ship_row = 0;
  std::uint16_t mount_index = 0;
};

// Mounts ordered by ship id, then mount index.
struct MountOrder {
  bool operator()(const MountRef& a, const MountRef& b) const {
    return a.ship != b.ship ? a.ship < b.ship : a.mount < b.mount;
  }
};

struct TurretRef {
  std::uint32_t ship_row = 0;
  std::uint16_t mount = 0;
  friend auto operator<=>(const TurretRef&, const TurretRef&) = default;
};

// When a firing ended by a change at tick `at` ends, at render time (now, fraction): `now` (+1 with
// a fraction) once the change lies in the past, else `at`.
[[nodiscard]] std::uint32_t end_tick(std::uint32_t now, float fraction, Tick at);
// The flight time of a round in seconds: range × 1.2 / 3000, in f32.
[[nodiscard]] float flight_time(float range);
// A row's lifetime past its end word: ceil(flight × 20) ticks, clamped to [0, u32::MAX].
[[nodiscard]] std::uint32_t lifetime_ticks(float flight_s);

class FiringBooks {
 public:
  void apply(const scene::SceneChange& change, std::uint32_t now, float fraction, const scene::SceneRows& rows,
             const ledger::Ledger& ledger, std::span<const KindMounts> kinds);
  // Closes the firing on `row` at `end` when it is still its mount's current firing.
  void end(std::uint32_t row, std::uint32_t end);
  // Frees the rows of the ended firings whose last round has landed by `now` (zeroed, marked
  // changed, given back); returns them in row order.
  std::vector<std::uint32_t> free_ended(std::uint32_t now);
  void clear_changed() { changed_.clear(); }
  // The turret aims set since the last take, emptied.
  std::map<TurretRef, std::uint32_t> take_aims();
  // The turret aims of the open firings on the given ship rows (missile row + 1).
  [[nodiscard]] std::vector<std::pair<TurretRef, std::uint32_t>> open_aims(const std::set<std::uint32_t>& ships) const;

  [[nodiscard]] std::span<const FiringRow> rows() const { return rows_; }
  [[nodiscard]] const std::set<std::uint32_t>& changed() const { return changed_; }
  [[nodiscard]] const std::map<std::uint32_t, Firing>& firings() const { return firings_; }
  [[nodiscard]] const std::map<MountRef, std::uint32_t, MountOrder>& mounts() const { return mounts_; }
  [[nodiscard]] const std::map<std::uint16_t, ClassDefence>& classes() const { return classes_; }
  [[nodiscard]] const std::map<TurretRef, std::uint32_t>& aims() const { return aims_; }
  [[nodiscard]] std::uint32_t generation() const { return generation_; }
  // For tests of the wrap: the last generation word handed out.
  void set_generation(std::uint32_t generation) { generation_ = generation; }

 private:
  template <class Pick>
  void end_each(std::uint32_t end_word, Pick pick, std::uint32_t FiringRow::*cleared);
  void fired(const scene::PdFired& change, std::uint32_t now, float fraction, const scene::SceneRows& rows,
             const ledger::Ledger& ledger, std::span<const KindMounts> kinds);

  std::vector<FiringRow> rows_;
  std::map<std::uint16_t, ClassDefence> classes_;
  std::map<std::uint32_t, Firing> firings_;
  std::map<MountRef, std::uint32_t, MountOrder> mounts_;
  alloc::Ranges row_ranges_;
  std::set<std::uint32_t> changed_;
  std::map<TurretRef, std::uint32_t> aims_;
  std::uint32_t generation_ = 0;
};

}  // namespace vey_render::missiles::firing
