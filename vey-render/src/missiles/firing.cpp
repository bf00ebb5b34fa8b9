/*
 * Keeps the firing rows in step with scene changes. apply() routes each change to end_each(),
 * fired() or the class table, and fired() copies range and interval from that table, so a class
 * must be known before its ships can open firings. A firing is open while mounts_ points at its
 * row; firings_ also keeps ended ones until free_ended() releases them. Along the way changed_
 * collects the rows touched and aims_ the latest turret aims, both until the caller clears or
 * takes them.
 */
#include "vey-render/src/missiles/firing.hpp"

#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

namespace vey_render::missiles::firing {

namespace {

// Half the range of a tick word, so an open end word lies as far from its start as wrapping
// allows: start 100 gives 2147483748.
constexpr std::uint32_t kOpen = 0x8000'0000u;  // end word = start − 2^31 while open
constexpr std::uint32_t kShieldFlag = 1u << 16;  // the team bit of a ship row's identity word

}  // namespace

std::uint32_t end_tick(std::uint32_t now, float fraction, Tick at) {
  const auto at_word = static_cast<std::uint32_t>(at);
  // The signed difference survives a wrap of the tick counter: now 2 and a change at 4294967295
  // are 3 ticks apart.
  const auto behind = static_cast<std::int32_t>(now - at_word);
  const float d = (static_cast<float>(behind) + fraction) * 0.05f;
  // Rounds up so the end is not before the moment being rendered: now 100 with fraction 0.5 and a
  // change at 100 gives 101, while a change at 103 stays 103.
  if (d > 0.0f) return now + (fraction > 0.0f ? 1u : 0u);
  return at_word;
}

float flight_time(float range) {
  // In f32 throughout: 1500 m gives 0.6f, whose 20 ticks round to 12 (in double they would not).
  return range * kRoundReach / vey_shader_common::kRoundSpeed;
}

std::uint32_t lifetime_ticks(float flight_s) {
  const float ticks = std::ceil(flight_s * 20.0f);
  // Written as a negation so that NaN also gives 0.
  if (!(ticks > 0.0f)) return 0;
  // The limit is 2^32; converting a float that large to a 32-bit integer would be undefined.
  if (ticks >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(ticks);
}

void FiringBooks::apply(const scene::SceneChange& change, std::uint32_t now, float fraction,
                        const scene::SceneRows& rows, const ledger::Ledger& ledger,
                        std::span<const KindMounts> kinds) {
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, scene::ShipGone>) {
          end_each(end_tick(now, fraction, c.tick), [&](const Firing& f) { return f.mount.ship == c.ship; },
                   &FiringRow::shooter_word);
          // Firings of other ships may still name this one in their shield word, which holds row
          // index + 1. They are found by that value, so the ship's index has to be looked up here.
          if (const auto row = rows.ship(c.ship)) {
            for (std::uint32_t i = 0; i < rows_.size(); ++i) {
              if (rows_[i].shield_word != row->index + 1) continue;
              rows_[i].shield_word = 0;
              changed_.insert(i);
            }
          }
        } else if constexpr (std::is_same_v<C, scene::MissileGone>) {
          end_each(end_tick(now, fraction, c.tick), [&](const Firing& f) { return f.missile == c.missile; },
                   &FiringRow::missile_word);
        } else if constexpr (std::is_same_v<C, scene::PdFired>) {
          fired(c, now, fraction, rows, ledger, kinds);
        } else if constexpr (std::is_same_v<C, scene::ClassWeapons>) {
          if (c.point_defence) {
            const vey_protocol::PointDefence& pd = *c.point_defence;
            classes_[c.class_id.value] = ClassDefence{pd.range_m.get(),
                                                      pd.pd_value_1.get(),
                                                      {pd.pd_value_2.get(), pd.pd_value_3.get(), pd.pd_value_4.get()},
                                                      pd.flag};
          } else {
            classes_.erase(c.class_id.value);
          }
        }
      },
      change);
}

template <class Pick>
void FiringBooks::end_each(std::uint32_t end_word, Pick pick, std::uint32_t FiringRow::*cleared) {
  std::vector<std::uint32_t> picked;
  for (const auto& [row, firing] : firings_)
    if (pick(firing)) picked.push_back(row);
  for (const std::uint32_t row : picked) {
    // The pick also matches firings that have already ended. end() leaves those alone, but their
    // word is still cleared below, so no row goes on naming something that is gone.
    end(row, end_word);
    if (row < rows_.size()) {
      rows_[row].*cleared = 0;
      changed_.insert(row);
    }
  }
}

void FiringBooks::end(std::uint32_t row, std::uint32_t end_word) {
  const auto found = firings_.find(row);
  if (found == firings_.end()) return;
  const auto mount = mounts_.find(found->second.mount);
  // A firing that has already ended, or was replaced on its mount, keeps its first end word.
  if (mount == mounts_.end() || mount->second != row) return;
  if (row < rows_.size()) {
    rows_[row].end_tick = end_word;
    changed_.insert(row);
  }
  mounts_.erase(mount);
  // An aim of 0 means no missile, since real aims are missile row + 1.
  if (found->second.turret) aims_[TurretRef{found->second.ship_row, found->second.mount_index}] = 0;
}

void FiringBooks::fired(const scene::PdFired& change, std::uint32_t now, float fraction,
                        const scene::SceneRows& rows, const ledger::Ledger& ledger,
                        std::span<const KindMounts> kinds) {
  const MountRef& mount = change.fire.mount;
  const std::optional<vey_protocol::PdSeries>& series = change.fire.series;
  const auto start = series ? static_cast<std::uint32_t>(series->from) : 0u;
  if (const auto open = mounts_.find(mount); open != mounts_.end()) {
    const std::uint32_t row = open->second;
    const Firing& firing = firings_.at(row);
    // A repeat of the series already running changes nothing, so the firing keeps its row and
    // generation.
    if (series && firing.missile == series->missile && row < rows_.size() && rows_[row].start_tick == start) return;
    // Ends the old firing before the new one is examined, so it stops even when the change opens
    // nothing. The zero aim this leaves for a turret is overwritten below if a new firing opens.
    end(row, end_tick(now, fraction, change.tick));
  }
  if (!series) return;

  // All lookups that can refuse the firing come before the generation and row are taken, so a
  // refusal uses up neither.
  const auto shooter = rows.ship(mount.ship);
  if (!shooter) return;
  if (shooter->row.live != 1) return;
  const auto defence = classes_.find(shooter->class_id.value);
  if (defence == classes_.end()) return;
  const auto kind = rows.class_kind(shooter->class_id);
  if (!kind || *kind >= kinds.size()) return;
  const KindMounts& mounts = kinds[*kind];
  const ClassDefence& pd = defence->second;
  std::optional<vey_shader_common::vec3> position;
  // The class decides which list the mount index refers to; an index past its end leaves the
  // position empty.
  if (!pd.fixed && mount.mount < mounts.turrets.size()) position = mounts.turrets[mount.mount].position;
  if (pd.fixed && mount.mount < mounts.fixed.size()) position = mounts.fixed[mount.mount].position;
  if (!position) return;
  const auto missile_row = ledger.missile_slot(series->missile);
  if (!missile_row) return;

  // Skips 0 on the wrap, which keeps new firings distinct from zeroed rows.
  generation_ = generation_ == std::numeric_limits<std::uint32_t>::max() ? 1 : generation_ + 1;
  const std::uint32_t row = row_ranges_.take_slot();
  // The cursor counts the rows ever handed out, so a reused row needs no growth.
  if (rows_.size() < row_ranges_.cursor) rows_.resize(row_ranges_.cursor, FiringRow{});
  FiringRow& r = rows_[row];
  r.muzzle = {position->x, position->y, position->z};
  r.shooter_word = shooter->index + 1;
  // Stored as row + 1, like the shooter word, so that row 0 differs from a cleared word.
  r.missile_word = *missile_row + 1;
  r.start_tick = start;
  r.end_tick = start - kOpen;
  r.interval_s = pd.interval;
  r.flight_s = flight_time(pd.range);
  r.shield_word = ledger.target_ship(series->missile);
  r.generation = generation_;
  r.shield_flag = shooter->row.identity_word & kShieldFlag;
  changed_.insert(row);
  if (!pd.fixed) aims_[TurretRef{shooter->index, mount.mount}] = *missile_row + 1;
  firings_.insert_or_assign(row, Firing{mount, series->missile, !pd.fixed, shooter->index, mount.mount});
  mounts_[mount] = row;
}

std::vector<std::uint32_t> FiringBooks::free_ended(std::uint32_t now) {
  std::vector<std::uint32_t> freed;
  for (const auto& [row, firing] : firings_) {
    const auto mount = mounts_.find(firing.mount);
    if (mount != mounts_.end() && mount->second == row) continue;
    if (row >= rows_.size()) continue;
    // Rounds fired just before the end are still in flight. With end word 100 and a range of 1500
    // m the flight takes 12 ticks, so the row comes free at tick 112.
    const std::uint32_t last = rows_[row].end_tick + lifetime_ticks(rows_[row].flight_s);
    if (static_cast<std::int32_t>(now - last) >= 0) freed.push_back(row);
  }
  // Runs after the search because erasing there would invalidate the loop's iterator.
  for (const std::uint32_t row : freed) {
    firings_.erase(row);
    rows_[row] = FiringRow{};
    changed_.insert(row);
    // Class 0 matches take_slot(), which takes single rows.
    row_ranges_.free[0].push_back(row);
  }
  return freed;
}

// The map holds one entry per turret, so an end followed by a new firing yields just the new aim.
std::map<TurretRef, std::uint32_t> FiringBooks::take_aims() { return std::exchange(aims_, {}); }

std::vector<std::pair<TurretRef, std::uint32_t>> FiringBooks::open_aims(const std::set<std::uint32_t>& ships) const {
  std::vector<std::pair<TurretRef, std::uint32_t>> aims;
  // Walking mounts_ rather than firings_ leaves out firings that have ended but still hold a row.
  for (const auto& [mount, row] : mounts_) {
    const Firing& firing = firings_.at(row);
    if (!firing.turret || !ships.contains(firing.ship_row) || row >= rows_.size()) continue;
    aims.emplace_back(TurretRef{firing.ship_row, firing.mount_index}, rows_[row].missile_word);
  }
  return aims;
}

}  // namespace vey_render::missiles::firing
