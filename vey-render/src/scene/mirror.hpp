#pragma once
// The scene's missile mirror: the GPU tables of missiles, salvos, firings and ship parts, and
// the ring through which the volley sums come back.
//
//   auto mirror = VEY_TRY(Mirror::open(context));   // every table at one row, labels and usages final
//   mirror.read_volleys();                          // once per Scene::apply, before its changes
//   mirror.apply(change, rows);                     // each change, before the scene effects and rows
//   VEY_TRY(mirror.grow(context)); …sync_firings…; …sync_parts…
//
// FIXME: a stand-in until the missiles are mirrored: it opens every table and the read-back ring
// with their real labels, row sizes and usages, ignores every change, and holds no missile, no
// firing and no part, so it reports no instances and never grows.
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "vey-render/src/gpu_tables/tables.hpp"
#include "vey-render/src/readback/readbacks.hpp"
#include "vey-render/src/readback/volleys.hpp"
#include "vey-render/src/scene/change.hpp"
#include "vey-render/src/scene/handle.hpp"
#include "vey-render/src/scene/rows.hpp"

namespace vey_render::scene {

class Mirror {
 public:
  // The part, missile, salvo, firing and parameter tables in the scene's order, then the volley
  // sums read-back ring; the first refusal ends the opening and releases what was made.
  [[nodiscard]] static std::expected<Mirror, memory::OutOfBudget> open(const pass::ContextView& context);

  // Takes the volley sums read back since the last call.
  void read_volleys();
  void apply(const scene::SceneChange& change, const scene::SceneRows& rows);
  [[nodiscard]] std::expected<void, memory::OutOfBudget> grow(const pass::ContextView& context);
  [[nodiscard]] std::expected<void, memory::OutOfBudget> sync_firings(const pass::ContextView& context,
                                                                      std::uint32_t tick);
  [[nodiscard]] std::expected<void, memory::OutOfBudget> sync_parts(const pass::ContextView& context,
                                                                    const scene::SceneRows& rows,
                                                                    std::span<const std::uint32_t> changed,
                                                                    std::span<const std::uint32_t> cleared);

  // The (kind, count) pairs of the mirrored missiles, chained after the scene's own for the cull.
  [[nodiscard]] std::span<const scene::InstanceCount> instance_counts() const { return instances_; }
  [[nodiscard]] std::uint32_t part_count() const { return 0; }
  [[nodiscard]] std::uint64_t missile_rows() const { return 0; }
  [[nodiscard]] std::uint64_t firing_rows() const { return 0; }

  // The tables in the order they were made (part bases first, mirror params last).
  [[nodiscard]] std::span<const gpu_tables::Table> tables() const { return tables_; }
  // The tables that the cull and lights passes bind, by name.
  [[nodiscard]] const gpu_tables::Table& part_bases() const { return tables_[0]; }
  [[nodiscard]] const gpu_tables::Table& part_targets() const { return tables_[1]; }
  [[nodiscard]] const gpu_tables::Table& part_table() const { return tables_[2]; }
  [[nodiscard]] const gpu_tables::Table& aim_params() const { return tables_[3]; }
  [[nodiscard]] const gpu_tables::Table& missile_table() const { return tables_[4]; }
  [[nodiscard]] const gpu_tables::Table& chain_table() const { return tables_[5]; }
  [[nodiscard]] const gpu_tables::Table& volley_sums() const { return tables_[7]; }
  [[nodiscard]] const gpu_tables::Table& firing_table() const { return tables_[9]; }
  [[nodiscard]] const gpu_tables::Table& round_latches() const { return tables_[10]; }
  [[nodiscard]] const readback::Readbacks<readback::VolleyMeta>& volley_ring() const { return volleys_ring_; }

 private:
  Mirror(std::vector<gpu_tables::Table> tables, readback::Readbacks<readback::VolleyMeta> ring)
      : tables_(std::move(tables)), volleys_ring_(std::move(ring)) {}

  std::vector<gpu_tables::Table> tables_;
  readback::Readbacks<readback::VolleyMeta> volleys_ring_;
  readback::VolleySums volleys_;
  std::vector<scene::InstanceCount> instances_;
};

}  // namespace vey_render::scene
