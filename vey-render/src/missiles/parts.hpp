#pragma once
// The part books: every ship with turrets gets a block of rows in the "part table", one per turret
// part of its model kind (a power of two of them), with "part bases" (per ship row: its block's
// base + 1) and "part targets" (per part row: the missile row + 1 its turret aims at) beside it,
// which the scene's aim program turns the turrets with.
//
//   const PartUpdate update = books.update(rows, changed, cleared, tables, firing_books);
//   … sync "part bases" and "part targets" with books.bases()/targets() and their changed sets,
//     grow "part table" to books.cursor(), write a fresh PartRow block for each of update.made …
//   books.clear_pending();   // only after every table operation succeeded
//
// A block is made when a ship row first has a kind with parts, re-made when its kind changes, its
// row was cleared in the batch (a new ship in a reused row) or its kind's part list changed, and
// given back when the row has no parts any more. Main thread only; nothing fails.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "shader-common/src/missiles.hpp"
#include "vey-render/src/assets/tables.hpp"
#include "vey-render/src/missiles/alloc.hpp"
#include "vey-render/src/missiles/firing.hpp"
#include "vey-render/src/scene/records/rows.hpp"

namespace vey_render::missiles::parts {

using scene::KindId;
using vey_shader_common::PartRow;

struct ShipRange {
  std::uint32_t base = 0;
  std::uint32_t size_class = 0;
  KindId kind = 0;
  friend bool operator==(const ShipRange&, const ShipRange&) = default;
};

// A block made since the last sync: its ship row, first part row and row count.
struct Made {
  std::uint32_t ship_row = 0;
  std::uint32_t base = 0;
  std::uint32_t count = 0;
  friend bool operator==(const Made&, const Made&) = default;
};

// A fresh part row of a ship: the identity rotation and the ship row + 1.
[[nodiscard]] PartRow fresh_part(std::uint32_t ship_row);

class PartBooks {
 public:
  // The part blocks of the ships to redo (their kind's part list changed), the changed and the
  // cleared ship rows, then the turret aims the firing books set (taken out of them).
  void update(const scene::SceneRows& rows, std::span<const std::uint32_t> changed,
              std::span<const std::uint32_t> cleared, const assets::tables::KindTables& tables,
              firing::FiringBooks& firings);
  // After the tables took the pending rows and blocks.
  void clear_pending();

  [[nodiscard]] std::span<const std::optional<ShipRange>> ranges() const { return ranges_; }
  [[nodiscard]] std::span<const std::uint32_t> bases() const { return bases_; }
  [[nodiscard]] std::span<const std::uint32_t> targets() const { return targets_; }
  [[nodiscard]] std::span<const Made> made() const { return made_; }
  [[nodiscard]] const std::set<std::uint32_t>& changed_bases() const { return changed_bases_; }
  [[nodiscard]] const std::set<std::uint32_t>& changed_targets() const { return changed_targets_; }
  // The part rows the "part table" must hold.
  [[nodiscard]] std::uint32_t cursor() const { return part_ranges_.cursor; }

 private:
  std::vector<std::optional<ShipRange>> ranges_;
  std::vector<std::uint32_t> bases_;
  std::vector<std::uint32_t> targets_;
  std::vector<Made> made_;
  alloc::Ranges part_ranges_;
  std::map<KindId, std::vector<std::optional<std::uint32_t>>> kind_parts_;
  std::set<std::uint32_t> changed_bases_;
  std::set<std::uint32_t> changed_targets_;
};

}  // namespace vey_render::missiles::parts
