#pragma once
// The scene's missile mirror, a part of the scene (scene/part.hpp): the missile ledger, the GPU
// tables of missiles, salvos, firings and ship parts that the missile programs read and write, the
// "mirror params" uniform slots, and the ring through which the volley sums come back with the
// newest list of live volleys.
//
//   auto mirror = VEY_TRY(Mirror::open(context));    // every table at one row, labels and usages final
//   mirror.read_volleys();                           // once per batch of scene changes, first
//   mirror.apply(change, now, fraction, rows, kinds); // each change, before the effects and rows take it
//   VEY_TRY(mirror.grow(context)); VEY_TRY(mirror.sync_firings(…)); VEY_TRY(mirror.sync_parts(…));
//   { auto ledger = mirror.ledger().borrow(); … }    // the missile pass, while it records
//
// A scene makes the three middle calls through its part hooks (`begin_changes`, `take_change`,
// `settle`).
//
// The ledger is lent to one user at a time (the scene's apply and syncs, the missile pass while it
// records, later the effects and overlay): a second borrow while one is out panics. The tables
// grow by powers of two, each at most to what its book needs; a refused growth leaves a table as
// it was and its rows beyond it unreachable until a later growth. Main thread only.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vey-common/src/sync/borrow_cell.hpp"
#include "vey-render/src/assets/assets.hpp"
#include "vey-render/src/gpu_tables/tables.hpp"
#include "vey-render/src/missiles/firing.hpp"
#include "vey-render/src/missiles/ledger.hpp"
#include "vey-render/src/missiles/parts.hpp"
#include "vey-render/src/missiles/volleys.hpp"
#include "vey-render/src/readback/readbacks.hpp"
#include "vey-render/src/readback/volleys.hpp"
#include "vey-render/src/scene/part.hpp"
#include "vey-render/src/scene/records/change.hpp"
#include "vey-render/src/scene/records/rows.hpp"

namespace vey_render::missiles {

using ledger::Ledger;
using scene::KindId;
using VolleyRing = readback::Readbacks<readback::VolleyMeta>;

// The installed model kinds as the mirror's books read them for one batch of changes.
struct InstalledKinds {
  std::span<const assets::Installed> installed;  // by KindId
  const assets::KindTables* tables = nullptr;    // none: no kind installed yet
  std::span<const std::optional<KindId>> missile_models;  // by KindId, the kind's missile model
  std::span<const firing::KindMounts> mounts;             // by KindId, its point-defence mounts

  // What a batch reads of the installed kinds, kept in vectors the caller reuses, so a warm batch
  // allocates nothing.
  struct Scratch {
    std::vector<std::optional<KindId>> missile_models;
    std::vector<firing::KindMounts> mounts;
  };
  [[nodiscard]] static InstalledKinds of(std::span<const assets::Installed> installed,
                                         const assets::KindTables* tables, Scratch& scratch);
};

// Untaken blasts kept at most: the effects' blast ring holds 8192, so older ones would be written
// over in the same take. Reached only while the effects pass never takes them (its pipelines never
// built); the untaken ones are then dropped and the list starts again at row 0.
inline constexpr std::uint32_t kMaxUntakenBlasts = 8192;
// The blast-list row a frame's first new blast takes, given the untaken ones.
[[nodiscard]] constexpr std::uint32_t carried_blasts(std::uint32_t untaken) {
  return untaken < kMaxUntakenBlasts ? untaken : 0;
}

class Mirror : public scene::ScenePart {
 public:
  // The part tables, the seven missile tables, "mirror params" with nine slots at the device's
  // uniform offset alignment, then the volley sums read-back ring; the first refusal ends the
  // opening and releases what was made.
  [[nodiscard]] static std::expected<Mirror, memory::OutOfBudget> open(const pass::ContextView& context);
  // The same, as a scene's part.
  [[nodiscard]] static std::expected<std::unique_ptr<scene::ScenePart>, memory::OutOfBudget> open_part(
      const pass::ContextView& context);

  // As the scene's part: a batch reads the volleys and the installed kinds first; each change goes
  // to `apply`; then `grow`, `sync_firings` and `sync_parts` all run and the first refusal is
  // returned. Its missiles by model kind chain after the scene's instances and fill the handle's
  // missile figures.
  void begin_changes(std::span<const assets::Installed> installed, const assets::KindTables& tables) override;
  void take_change(const pass::ContextView& context, const scene::SceneChange& change, std::uint32_t tick,
                   float fraction, const scene::SceneRows& rows) override;
  [[nodiscard]] std::expected<void, memory::OutOfBudget> settle(const pass::ContextView& context, std::uint32_t tick,
                                                                const scene::SceneRows& rows,
                                                                const scene::SceneRows::Changed& changed) override;
  void add_instances(std::vector<scene::InstanceCount>& counts) const override;
  void refresh(scene::SceneHandle& handle) const override;

  // Of the volley sums mapped since the last call, the newest render time's becomes the volley
  // list (the first one found wins a tie); without any the old list stays.
  void read_volleys();
  // One scene change at render time (`now`, the tick's low 32 bits; `fraction`), with the scene's
  // rows before they take it.
  void apply(const scene::SceneChange& change, std::uint32_t now, float fraction, const scene::SceneRows& rows,
             const InstalledKinds& kinds);
  // Grows the missile, chain, member, volley-sum and blast tables and the read-back ring to what
  // the ledger needs (the blast list to the untaken blasts and the ledger's pending ones), in that
  // order; the first refusal ends it (the later tables keep their size).
  [[nodiscard]] std::expected<void, memory::OutOfBudget> grow(const pass::ContextView& context);
  // Writes the changed firing rows, then grows the round latches to 32 per firing row.
  [[nodiscard]] std::expected<void, memory::OutOfBudget> sync_firings(const pass::ContextView& context,
                                                                      std::uint32_t now);
  // The part blocks of the changed and cleared ship rows, and the turret aims.
  [[nodiscard]] std::expected<void, memory::OutOfBudget> sync_parts(const pass::ContextView& context,
                                                                    const scene::SceneRows& rows,
                                                                    std::span<const std::uint32_t> changed,
                                                                    std::span<const std::uint32_t> cleared,
                                                                    const InstalledKinds& kinds);

  [[nodiscard]] vey_common::sync::BorrowCell<Ledger>& ledger() { return ledger_; }
  [[nodiscard]] const vey_common::sync::BorrowCell<Ledger>& ledger() const { return ledger_; }
  // Held missiles per missile model kind, in kind order.
  [[nodiscard]] std::vector<std::pair<KindId, std::uint32_t>> instance_counts() const {
    return ledger_.read().instance_counts();
  }
  [[nodiscard]] std::uint32_t part_count() const { return parts_.cursor(); }
  [[nodiscard]] std::uint64_t missile_rows() const { return ledger_.read().missile_ranges().cursor; }
  [[nodiscard]] std::uint64_t chain_rows() const { return ledger_.read().chain_ranges().cursor; }
  [[nodiscard]] std::uint64_t firing_rows() const { return firings_.rows().size(); }
  [[nodiscard]] const firing::FiringBooks& firings() const { return firings_; }
  [[nodiscard]] const parts::PartBooks& parts() const { return parts_; }
  [[nodiscard]] const std::optional<VolleyList>& volley_list() const { return volley_list_; }
  // The blast-list rows the missile pass wrote that the effects pass has not taken yet, from row 0.
  // The missile pass writes a frame's new blasts after them and sets the sum; the effects pass
  // takes them all and sets 0. Blasts written while the effects pipelines are still building so
  // wait for them, whichever pass is built first.
  [[nodiscard]] std::uint32_t blasts() const { return blasts_; }
  void set_blasts(std::uint32_t blasts) { blasts_ = blasts; }

  // The tables in the order they were made (part bases first, mirror params last).
  [[nodiscard]] std::span<const gpu_tables::Table> tables() const { return tables_; }
  [[nodiscard]] const gpu_tables::Table& part_bases() const { return tables_[kPartBases]; }
  [[nodiscard]] const gpu_tables::Table& part_targets() const { return tables_[kPartTargets]; }
  [[nodiscard]] const gpu_tables::Table& part_table() const { return tables_[kPartTable]; }
  [[nodiscard]] const gpu_tables::Table& aim_params() const { return tables_[kAimParams]; }
  [[nodiscard]] const gpu_tables::Table& missile_table() const { return tables_[kMissiles]; }
  [[nodiscard]] const gpu_tables::Table& chain_table() const { return tables_[kChains]; }
  [[nodiscard]] const gpu_tables::Table& member_table() const { return tables_[kMembers]; }
  [[nodiscard]] const gpu_tables::Table& volley_sums() const { return tables_[kVolleySums]; }
  [[nodiscard]] const gpu_tables::Table& blast_list() const { return tables_[kBlasts]; }
  // The rows the rounds pass draws from: the firings and the rounds latched from them.
  [[nodiscard]] const gpu_tables::Table& firing_table() const { return tables_[kFirings]; }
  [[nodiscard]] const gpu_tables::Table& round_latches() const { return tables_[kRoundLatches]; }
  [[nodiscard]] const gpu_tables::Table& params() const { return tables_[kParams]; }
  [[nodiscard]] VolleyRing& volley_ring() { return volley_ring_; }
  [[nodiscard]] const VolleyRing& volley_ring() const { return volley_ring_; }

 private:
  enum TableIndex : std::size_t {
    kPartBases,
    kPartTargets,
    kPartTable,
    kAimParams,
    kMissiles,
    kChains,
    kMembers,
    kVolleySums,
    kBlasts,
    kFirings,
    kRoundLatches,
    kParams,
  };

  Mirror(std::vector<gpu_tables::Table> tables, VolleyRing ring)
      : tables_(std::move(tables)), volley_ring_(std::move(ring)) {}

  firing::FiringBooks firings_;
  parts::PartBooks parts_;
  std::vector<gpu_tables::Table> tables_;
  VolleyRing volley_ring_;
  std::optional<VolleyList> volley_list_;
  vey_common::sync::BorrowCell<Ledger> ledger_{Ledger{}};
  std::uint32_t blasts_ = 0;
  InstalledKinds::Scratch kinds_scratch_;  // refilled by every batch
  InstalledKinds kinds_;                   // the batch's, from `begin_changes` to `settle`
};

}  // namespace vey_render::missiles
