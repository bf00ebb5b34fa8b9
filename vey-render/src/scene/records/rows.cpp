/*
 * Turns a stream of scene changes into two CPU tables of rows and notes which indices need
 * uploading. SceneRows::apply sends a change to its handler, which finds or assigns an index
 * through an id map and a free stack, then stores the row through set_ship or set_placed, where
 * the kind counts are kept as well. Ship states and ship rows share their indices; a ship goes
 * from Appeared to Moving at its first motion and to Free when it leaves. A kind word is the kind
 * plus one, so zero means no kind.
 */
#include "vey-render/src/scene/records/rows.hpp"

#include <limits>
#include <type_traits>

namespace vey_render::scene {

namespace {

constexpr std::uint32_t kRowCap = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kTeamBit = 16;
constexpr std::uint32_t kOwnerShift = 17;

// Saturates instead of casting blindly: a size of 4294967296 would otherwise wrap to 0 and name
// the first row.
[[nodiscard]] std::uint32_t capped_index(std::size_t size) {
  return size >= kRowCap ? kRowCap : static_cast<std::uint32_t>(size);
}

}  // namespace

void SceneRows::add_fixed_placed(const PlacedRow& row) {
  placed_rows_.push_back(row);
  // The old word 0 stands for no earlier kind, so this only adds to the count.
  recount(0, row.kind_word);
}

void SceneRows::apply(std::uint32_t tick, float fraction, const SceneChange& change, Changed& changed) {
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, ShipMoved>) moved(tick, fraction, c, changed);
        else if constexpr (std::is_same_v<C, ShipGone>) gone(c, changed);
        else if constexpr (std::is_same_v<C, ClassModel>) class_model(c, changed);
        else if constexpr (std::is_same_v<C, ShipAppeared>) appeared(c);
        else if constexpr (std::is_same_v<C, PlacedSet>) placed_set(c, changed);
        else if constexpr (std::is_same_v<C, PlacedRemoved>) placed_removed(c, changed);
      },
      change);
}

void SceneRows::moved(std::uint32_t tick, float fraction, const ShipMoved& change, Changed& changed) {
  const auto found = ship_index_.find(change.ship);
  if (found == ship_index_.end() || found->second >= ship_states_.size()) return;
  const std::uint32_t index = found->second;
  ShipState& state = ship_states_[index];
  if (state.state == RowState::Free) return;
  std::optional<ShipRow> previous;
  // A ship that has only appeared holds an empty row, which is no motion to continue from, so
  // next_row then gets no previous row.
  if (state.state == RowState::Moving) previous = ship_rows_[index];
  const ShipRow next = vey_shader_common::next_row(previous, static_cast<std::uint32_t>(change.tick),
                                                   change.motion.segment, kind_word_of(state.class_id),
                                                   state.identity_word, fraction, tick);
  state.state = RowState::Moving;
  set_ship(index, next, changed.ships);
}

void SceneRows::gone(const ShipGone& change, Changed& changed) {
  const auto found = ship_index_.find(change.ship);
  if (found == ship_index_.end()) return;
  const std::uint32_t index = found->second;
  // The index was copied out first because erasing invalidates the iterator.
  ship_index_.erase(found);
  if (index >= ship_states_.size()) return;
  ship_states_[index].state = RowState::Free;
  // Storing the empty row also takes the ship off its kind's count and queues the index, so the
  // GPU copy is emptied too.
  set_ship(index, empty_ship_row(), changed.ships);
  changed.cleared.push_back(index);
  free_ships_.push_back(index);
}

void SceneRows::class_model(const ClassModel& change, Changed& changed) {
  class_kinds_[change.class_id.value] = change.kind;
  const std::uint32_t word = change.kind + 1;
  for (std::size_t i = 0; i < ship_states_.size(); ++i) {
    const ShipState& state = ship_states_[i];
    // Ships still in Appeared are skipped because their row must stay empty; moved looks up the
    // kind recorded above when their first motion comes.
    if (state.state != RowState::Moving || state.class_id.value != change.class_id.value) continue;
    ShipRow row = ship_rows_[i];
    row.kind_word = word;
    set_ship(static_cast<std::uint32_t>(i), row, changed.ships);
  }
}

void SceneRows::appeared(const ShipAppeared& change) {
  const vey_protocol::ShipAppears& a = change.appears;
  // A repeated appearance changes nothing: the ship keeps its row, class and owner number until it
  // is gone.
  if (ship_index_.contains(a.ship)) return;
  std::uint32_t index = 0;
  // Neither path notes the index as changed: a reused row was already emptied by gone, and a new
  // one equals the table padding.
  if (!free_ships_.empty()) {
    index = free_ships_.back();
    free_ships_.pop_back();
  } else {
    index = capped_index(ship_states_.size());
    // At the cap the last index is shared rather than a row added that no word can name.
    if (index == ship_states_.size()) {
      // Both vectors grow together, since one index addresses the state and the row.
      ship_states_.push_back(ShipState{});
      ship_rows_.push_back(empty_ship_row());
    }
  }
  ship_index_.emplace(a.ship, index);
  std::uint32_t owner = 0;
  if (const auto* player = std::get_if<vey_protocol::owner::Player>(&a.owner)) {
    const auto [at, added] = owner_numbers_.try_emplace(player->id, 0);
    // The size already includes the entry just added, so the first player gets 1 and 0 is left for
    // owners that are not players. The 32768th player gets 32767, the same number as the one
    // before.
    if (added) at->second = capped_index(owner_numbers_.size()) > kLastOwnerNumber
                                ? kLastOwnerNumber
                                : static_cast<std::uint32_t>(owner_numbers_.size());
    owner = at->second;
  }
  if (index >= ship_states_.size()) return;
  // Class 5, team bit 1 and owner 3 pack to 5 + 65536 + 393216 = 458757. The owner has the 15 bits
  // from 17 to 31, which kLastOwnerNumber fills exactly.
  ship_states_[index] = ShipState{RowState::Appeared, a.class_id,
                                  std::uint32_t{a.class_id.value} |
                                      (static_cast<std::uint32_t>(a.team) & 1u) << kTeamBit |
                                      owner << kOwnerShift};
}

void SceneRows::placed_set(const PlacedSet& change, Changed& changed) {
  std::uint32_t index = 0;
  // A known object keeps its index and is overwritten in place, so setting it again uses no
  // further row.
  if (const auto found = placed_index_.find(change.placed); found != placed_index_.end()) {
    index = found->second;
  } else if (!free_placed_.empty()) {
    index = free_placed_.back();
    free_placed_.pop_back();
  } else {
    index = capped_index(placed_rows_.size());
    if (index == placed_rows_.size()) placed_rows_.push_back(empty_placed_row());
  }
  placed_index_.insert_or_assign(change.placed, index);
  PlacedRow row{};
  row.position = change.position;
  row.kind_word = change.kind + 1;
  for (int i = 0; i < 4; ++i) row.rotation[i] = change.rotation[static_cast<std::size_t>(i)];
  // Objects set by a change are drawn at unit scale; only the fixed rows bring a scale of their
  // own.
  row.scale = 1.0f;
  set_placed(index, row, changed.placed);
}

void SceneRows::placed_removed(const PlacedRemoved& change, Changed& changed) {
  const auto found = placed_index_.find(change.placed);
  if (found == placed_index_.end()) return;
  const std::uint32_t index = found->second;
  placed_index_.erase(found);
  // The row is emptied before its index goes on the free stack, so a waiting row carries no kind.
  set_placed(index, empty_placed_row(), changed.placed);
  free_placed_.push_back(index);
}

void SceneRows::set_ship(std::uint32_t index, const ShipRow& row, std::vector<std::uint32_t>& changed) {
  if (index >= ship_rows_.size()) return;
  // The count must be settled before the assignment below, which overwrites the old kind word.
  recount(ship_rows_[index].kind_word, row.kind_word);
  ship_rows_[index] = row;
  changed.push_back(index);
}

void SceneRows::set_placed(std::uint32_t index, const PlacedRow& row, std::vector<std::uint32_t>& changed) {
  if (index >= placed_rows_.size()) return;
  recount(placed_rows_[index].kind_word, row.kind_word);
  placed_rows_[index] = row;
  changed.push_back(index);
}

// Ships and placed objects share these counts. Going from word 3 to word 5 takes one from kind 2
// and adds one to kind 4; an entry that reaches zero is erased, so the map lists only kinds in
// use.
void SceneRows::recount(std::uint32_t old_word, std::uint32_t new_word) {
  if (old_word == new_word) return;
  if (old_word != 0) {
    const auto found = kind_counts_.find(old_word - 1);
    if (found != kind_counts_.end() && --found->second == 0) kind_counts_.erase(found);
  }
  if (new_word != 0) ++kind_counts_[new_word - 1];
}

std::uint32_t SceneRows::kind_word_of(ClassId class_id) const {
  const auto found = class_kinds_.find(class_id.value);
  return found == class_kinds_.end() ? 0 : found->second + 1;
}

// A ship that has appeared but not moved is still found, with an empty row; callers that need a
// motion must check the state too.
std::optional<ShipLookup> SceneRows::ship(ShipId ship) const {
  const auto found = ship_index_.find(ship);
  if (found == ship_index_.end() || found->second >= ship_states_.size()) return std::nullopt;
  const std::uint32_t index = found->second;
  if (ship_states_[index].state == RowState::Free) return std::nullopt;
  return ShipLookup{ship_rows_[index], index, ship_states_[index].class_id};
}

std::optional<KindId> SceneRows::class_kind(ClassId class_id) const {
  const auto found = class_kinds_.find(class_id.value);
  if (found == class_kinds_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::uint32_t> SceneRows::owner_number(PlayerId player) const {
  const auto found = owner_numbers_.find(player);
  if (found == owner_numbers_.end()) return std::nullopt;
  return found->second;
}

}  // namespace vey_render::scene
