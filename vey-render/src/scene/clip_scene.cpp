/*
 * Answers the clip frame's queries afresh on each call and stores no rows. The row count is the
 * handle's figure from its last refresh, while ids and kinds are looked up in the scene itself.
 * Row indexes are therefore checked against the scene's current rows, not against that count.
 */
#include "vey-render/src/scene/clip_scene.hpp"

#include <algorithm>
#include <limits>

#include "vey-render/src/scene/scene.hpp"

namespace vey_render::scene {

namespace {

// A row's kind word is the kind + 1; 0 holds no model.
std::optional<view::KindId> kind_of(std::uint32_t kind_word) {
  // Without this test, 0 − 1 would wrap to kind 4294967295.
  if (kind_word == 0) return std::nullopt;
  return kind_word - 1;
}

}  // namespace

std::uint32_t SceneClip::ship_rows() const {
  // The minimum is taken in 64 bits before narrowing: a count of 2^32 + 5 gives 4294967295, where
  // a bare cast would give 5.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(handle_.ship_rows, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<std::uint32_t> SceneClip::ship_row(std::uint64_t ship) const {
  const Scene* scene = handle_.scene();
  const auto id = vey_protocol::ShipId::make(ship);
  if (!scene || !id) return std::nullopt;
  const auto& index = scene->rows().ship_index();
  const auto found = index.find(*id);
  if (found == index.end()) return std::nullopt;
  return found->second;
}

std::optional<view::KindId> SceneClip::ship_kind(std::uint32_t row) const {
  const Scene* scene = handle_.scene();
  if (!scene) return std::nullopt;
  const auto rows = scene->rows().ship_rows();
  if (row >= rows.size()) return std::nullopt;
  return kind_of(rows[row].kind_word);
}

std::optional<view::KindId> SceneClip::placed_kind(std::uint32_t index) const {
  const Scene* scene = handle_.scene();
  if (!scene) return std::nullopt;
  const auto rows = scene->rows().placed_rows();
  if (index >= rows.size()) return std::nullopt;
  return kind_of(rows[index].kind_word);
}

}  // namespace vey_render::scene
