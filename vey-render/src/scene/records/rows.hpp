#pragma once
// The CPU copy of a scene's rows: one 112-byte ShipRow per ship row and one 48-byte PlacedRow per
// placed row, with the books that say which ship or object holds which row, which kind each
// class draws as, how many rows carry each kind, and each owner's small number.
//
//   SceneRows rows;
//   SceneRows::Changed changed;                  // the row indices one batch touched
//   for (const SceneChange& c : changes) rows.apply(tick, fraction, c, changed);
//   rows.ship(ship)                              // {row, index, class} while the ship has a row
//
// Rows are never removed: a freed row is emptied and reused by the next ship to appear (last
// freed, first reused), so indices are stable while a ship lives and the tables only grow. Owner
// numbers are never taken back. Nothing here touches the GPU; `Scene` uploads what changed.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "protocol/src/ids.hpp"
#include "shader-common/src/scene_rows.hpp"
#include "vey-render/src/scene/records/change.hpp"

namespace vey_render::scene {

using vey_protocol::PlayerId;
using PlacedRow = vey_shader_common::PlacedRow;
using ShipRow = vey_shader_common::ShipRow;

// The empty ship row (a new row, a freed row, table padding): zeros but for the orientation's
// largest-component index at byte 60, so that it reads as the identity rotation.
[[nodiscard]] constexpr ShipRow empty_ship_row() {
  ShipRow row{};
  row.orientation.largest = 3;
  return row;
}
// The empty placed row: zeros but for the rotation's w at byte 28.
[[nodiscard]] constexpr PlacedRow empty_placed_row() {
  PlacedRow row{};
  row.rotation[3] = 1.0f;
  return row;
}

// The owner number every owner from this one on shares.
inline constexpr std::uint32_t kLastOwnerNumber = 32767;

enum class RowState : std::uint16_t {
  Appeared = 0,  // the ship has a row, still empty until its first motion
  Moving = 1,    // the row holds the ship's motion
  Free = 2,      // no ship: the row is empty and waits on the free stack
};

struct ShipState {
  RowState state = RowState::Free;
  ClassId class_id{0};
  std::uint32_t identity_word = 0;  // class | team << 16 | owner number << 17
  friend bool operator==(const ShipState&, const ShipState&) = default;
};

// A ship's row as the consumers of scene changes read it.
struct ShipLookup {
  ShipRow row;
  std::uint32_t index = 0;
  ClassId class_id{0};
};

class SceneRows {
 public:
  // The row indices that one call of `Scene::apply` changed, in the order they changed; an index
  // may appear more than once. Cleared: ship rows whose ship went.
  struct Changed {
    std::vector<std::uint32_t> ships;
    std::vector<std::uint32_t> placed;
    std::vector<std::uint32_t> cleared;
    void clear() {
      ships.clear();
      placed.clear();
      cleared.clear();
    }
  };

  // Appends a placed row that no change can reach (a rock of the field), counting its kind.
  void add_fixed_placed(const PlacedRow& row);

  // Applies one change at the render time; the variants that are not the rows' own are ignored.
  void apply(std::uint32_t tick, float fraction, const SceneChange& change, Changed& changed);

  // Stores a row and notes its index; an index beyond the rows does nothing. The kind counts
  // follow a changed kind word.
  void set_ship(std::uint32_t index, const ShipRow& row, std::vector<std::uint32_t>& changed);
  void set_placed(std::uint32_t index, const PlacedRow& row, std::vector<std::uint32_t>& changed);

  // The ship's row, index and class while it has a row that is not free.
  [[nodiscard]] std::optional<ShipLookup> ship(ShipId ship) const;
  [[nodiscard]] std::optional<KindId> class_kind(ClassId class_id) const;
  [[nodiscard]] std::optional<std::uint32_t> owner_number(PlayerId player) const;

  [[nodiscard]] std::span<const ShipRow> ship_rows() const { return ship_rows_; }
  [[nodiscard]] std::span<const ShipState> ship_states() const { return ship_states_; }
  [[nodiscard]] std::span<const PlacedRow> placed_rows() const { return placed_rows_; }
  // Free rows, the next one to be reused last.
  [[nodiscard]] std::span<const std::uint32_t> free_ships() const { return free_ships_; }
  [[nodiscard]] std::span<const std::uint32_t> free_placed() const { return free_placed_; }
  [[nodiscard]] const std::map<ShipId, std::uint32_t>& ship_index() const { return ship_index_; }
  [[nodiscard]] const std::map<PropId, std::uint32_t>& placed_index() const { return placed_index_; }
  // The ship and placed rows carrying each kind; a kind without rows has no entry.
  [[nodiscard]] const std::map<KindId, std::uint32_t>& kind_counts() const { return kind_counts_; }

 private:
  void moved(std::uint32_t tick, float fraction, const ShipMoved& change, Changed& changed);
  void gone(const ShipGone& change, Changed& changed);
  void class_model(const ClassModel& change, Changed& changed);
  void appeared(const ShipAppeared& change);
  void placed_set(const PlacedSet& change, Changed& changed);
  void placed_removed(const PlacedRemoved& change, Changed& changed);
  void recount(std::uint32_t old_word, std::uint32_t new_word);
  [[nodiscard]] std::uint32_t kind_word_of(ClassId class_id) const;

  std::vector<ShipState> ship_states_;
  std::vector<ShipRow> ship_rows_;
  std::vector<std::uint32_t> free_ships_;
  std::map<ShipId, std::uint32_t> ship_index_;
  std::vector<PlacedRow> placed_rows_;
  std::vector<std::uint32_t> free_placed_;
  std::map<PropId, std::uint32_t> placed_index_;
  std::map<std::uint16_t, KindId> class_kinds_;
  std::map<KindId, std::uint32_t> kind_counts_;
  std::map<PlayerId, std::uint32_t> owner_numbers_;
};

}  // namespace vey_render::scene
