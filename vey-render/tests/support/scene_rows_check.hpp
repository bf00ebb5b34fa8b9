#pragma once
// What must hold of a scene's rows after any change: the kind counts equal a recount of the rows'
// kind words; the ship index and the free stack name distinct rows between them, the index only
// rows in use and the stack only free ones; free rows are empty; each row in use carries its
// state's identity word, with its class in the low bits and an owner number of at most 32767.
// Free of the test framework, so that fuzz targets can use it too.
#include <bit>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vey-render/src/scene/records/rows.hpp"

namespace vey_render::scene::testing {

template <class Row>
[[nodiscard]] bool same_row(const Row& a, const Row& b) {
  return std::bit_cast<std::array<std::uint32_t, sizeof(Row) / 4>>(a) ==
         std::bit_cast<std::array<std::uint32_t, sizeof(Row) / 4>>(b);
}

[[nodiscard]] inline std::vector<std::string> broken_invariants(const SceneRows& rows) {
  std::vector<std::string> broken;
  const auto fail = [&](std::string what, std::size_t index) { broken.push_back(what + " " + std::to_string(index)); };

  std::map<KindId, std::uint32_t> recount;
  for (const ShipRow& row : rows.ship_rows())
    if (row.kind_word != 0) ++recount[row.kind_word - 1];
  for (const PlacedRow& row : rows.placed_rows())
    if (row.kind_word != 0) ++recount[row.kind_word - 1];
  if (recount != rows.kind_counts()) broken.push_back("kind counts differ from a recount");

  const auto states = rows.ship_states();
  if (states.size() != rows.ship_rows().size()) broken.push_back("a ship row without its state");
  std::set<std::uint32_t> indexed;
  for (const auto& [ship, index] : rows.ship_index()) {
    if (!indexed.insert(index).second) fail("two ships share row", index);
    if (index >= states.size() || states[index].state == RowState::Free) fail("the index names a free row", index);
  }
  std::set<std::uint32_t> free;
  for (const std::uint32_t index : rows.free_ships()) {
    if (!free.insert(index).second) fail("a row twice on the free stack", index);
    if (indexed.contains(index)) fail("a row both indexed and free", index);
    if (index >= states.size() || states[index].state != RowState::Free) fail("the free stack names a row in use", index);
  }
  const ShipRow empty = empty_ship_row();
  for (std::uint32_t i = 0; i < states.size(); ++i) {
    const ShipState& state = states[i];
    const ShipRow& row = rows.ship_rows()[i];
    if (state.state == RowState::Free) {
      if (!free.contains(i)) fail("a free row off the free stack", i);
      if (!same_row(row, empty)) fail("a free row that is not empty", i);
      continue;
    }
    if (!indexed.contains(i)) fail("a row in use without a ship", i);
    if ((state.identity_word & 0xFFFFu) != state.class_id.value) fail("an identity word without its class", i);
    if ((state.identity_word >> 17) > kLastOwnerNumber) fail("an owner number above the last", i);
    if (state.state == RowState::Appeared && !same_row(row, empty)) fail("an appeared row that is not empty", i);
    if (state.state == RowState::Moving) {
      if (row.identity_word != state.identity_word) fail("a row without its state's identity word", i);
      const auto kind = rows.class_kind(state.class_id);
      if (row.kind_word != (kind ? *kind + 1 : 0)) fail("a moving row without its class's kind", i);
    }
  }

  std::set<std::uint32_t> placed;
  for (const auto& [prop, index] : rows.placed_index()) {
    if (!placed.insert(index).second) fail("two objects share placed row", index);
    if (index >= rows.placed_rows().size()) fail("the placed index beyond the rows", index);
  }
  std::set<std::uint32_t> placed_free;
  for (const std::uint32_t index : rows.free_placed()) {
    if (!placed_free.insert(index).second) fail("a placed row twice on the free stack", index);
    if (placed.contains(index)) fail("a placed row both indexed and free", index);
    if (index >= rows.placed_rows().size() || !same_row(rows.placed_rows()[index], empty_placed_row()))
      fail("a free placed row that is not empty", index);
  }
  return broken;
}

}  // namespace vey_render::scene::testing
