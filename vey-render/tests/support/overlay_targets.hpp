#pragma once
// A scene as the overlay items and hologram draws see it, without a device: live ship rows, placed
// rows, live missiles, held chains and installed class kinds, each by id.
//
//   FixtureScene scene;
//   scene.ships = {{101, 3}};                       // ship 101 lives in row 3
//   items::items(overlays, scene.targets(), scene.ship_rows, now, out);
#include <cstdint>
#include <map>
#include <optional>

#include "vey-render/src/overlay/items/targets.hpp"

namespace vey_render::overlay::overlay_testing {

struct FixtureScene {
  std::map<std::uint64_t, std::uint32_t> ships;
  std::uint32_t placed = 0;
  std::map<std::uint64_t, std::uint32_t> members;
  std::map<std::uint64_t, std::uint32_t> chains;
  std::map<std::uint16_t, scene::KindId> class_kinds;
  std::uint32_t ship_rows = 0;

  [[nodiscard]] items::SceneTargets targets() const {
    const auto find = [](const std::map<std::uint64_t, std::uint32_t>& map, std::uint64_t id) {
      const auto it = map.find(id);
      return it == map.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
    };
    items::SceneTargets t;
    t.ship_row = [this, find](ShipId id) { return find(ships, id.value()); };
    t.placed_rows = placed;
    t.live_row = [this, find](MissileId id) { return find(members, id.value()); };
    t.held_chain = [this, find](MissileId id) { return find(chains, id.value()); };
    t.class_kind = [this](std::uint16_t c) {
      const auto it = class_kinds.find(c);
      return it == class_kinds.end() ? std::nullopt : std::optional<scene::KindId>(it->second);
    };
    return t;
  }
};

}  // namespace vey_render::overlay::overlay_testing
