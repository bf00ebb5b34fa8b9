#pragma once
// The panels' queries as fresh lists, for tests that read one answer. The panels write into room
// they keep from frame to frame and have only that form; these wrap it, in the panels' own
// namespaces, so that a test calls `buttons(in, picked)` as it reads.
#include <optional>
#include <span>
#include <vector>

#include "vey-client/src/play/ui/panels/cards.hpp"
#include "vey-client/src/play/ui/panels/fleet.hpp"
#include "vey-client/src/play/ui/panels/item.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"

namespace vey_client::play::ui::panels::item {

inline std::vector<Button> buttons(const PanelsIn& in, const Item& picked) {
  std::vector<Button> made;
  made.resize(buttons(in, picked, made));
  return made;
}

inline std::vector<Rect> flow(std::span<const float> widths) {
  std::vector<Rect> boxes;
  flow(widths, boxes);
  return boxes;
}

}  // namespace vey_client::play::ui::panels::item

namespace vey_client::play::ui::panels::fleet {

inline std::vector<std::optional<std::size_t>> tree(std::span<const picture::SeenShip> own, const PanelsIn& in) {
  std::vector<std::optional<std::size_t>> leaders;
  tree(own, in, leaders);
  return leaders;
}

inline TreeOrder tree_order(std::span<const std::optional<std::size_t>> leaders) {
  TreeOrder order;
  std::vector<bool> done;
  TreeOrder stack;
  tree_order(leaders, order, done, stack);
  return order;
}

// With the threats on the viewer's ships worked out here, as the frame works them out once.
inline std::vector<RowIcon> row_icons(const picture::SeenShip& ship, const PanelsIn& in) {
  tactical::ShipSet own;
  std::vector<picture::SeenLock> locks;
  std::vector<tactical::Threat> threats;
  tactical::enemy_locks(in.view, own, locks);
  tactical::threats(locks, threats);
  std::vector<RowIcon> icons;
  icons.resize(row_icons(ship, in, threats, icons));
  return icons;
}

}  // namespace vey_client::play::ui::panels::fleet

namespace vey_client::play::ui::panels::cards {

inline std::vector<Vec2> arc(Vec2 centre, float radius, float share) {
  std::vector<Vec2> points;
  arc(centre, radius, share, points);
  return points;
}

}  // namespace vey_client::play::ui::panels::cards
