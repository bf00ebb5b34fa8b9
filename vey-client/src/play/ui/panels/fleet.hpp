#pragma once
// The fleet panel at the top left: the player's own ships as a tree of formations, two lines a
// ship (number key, class icon, name, followers, shield and hull, what it is doing, state icons),
// then the teammates' ships one line each. Rows answer clicks through `row_clicks`.
//
//   fleet::show(pen, in, in.pick_banner, out);
//
// Its height is capped so that 250 points of the screen stay free below it; on a window too short
// for that the panel is not drawn at all. Nothing fails: an unknown class reads "a ship".
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/pen.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"

namespace vey_client::play::ui::panels::fleet {

inline constexpr float kWidth = 296.0f;
inline constexpr float kOwnRow = 44.0f;
inline constexpr float kTeammateRow = 22.0f;
inline constexpr float kHeadingStep = 17.0f;
inline constexpr float kFreeBelow = 250.0f;
inline constexpr Premul kGroupFill = palette::faded(palette::kTeam, 8);

// One state icon of an own ship's row; `face` 0, 1, 2 are Rajdhani 500, 600, 700, at 12 points.
struct RowIcon {
  std::string text;
  std::string tip;
  Premul colour;
  std::uint8_t face = 0;
  friend bool operator==(const RowIcon&, const RowIcon&) = default;
};

// The viewer's own ships, in id order: the leading run of the view's seen ships.
[[nodiscard]] std::span<const picture::SeenShip> own_ships(const PictureView& view);
// Each own ship's leader among the own ships, as an index into `own`, into `leaders`.
void tree(std::span<const picture::SeenShip> own, const PanelsIn& in, std::vector<std::optional<std::size_t>>& leaders);
// The rows' order: (index, depth) depth first from each root, then from each ship left over in a
// loop of leaders; every ship once. The depth stays at 255. Into `order`, with `done` and `stack`
// as room (all three kept by the caller).
using TreeOrder = std::vector<std::pair<std::size_t, std::uint8_t>>;
void tree_order(std::span<const std::optional<std::size_t>> leaders, TreeOrder& order, std::vector<bool>& done,
                TreeOrder& stack);
// The state icons of an own ship's row, left to right: order, lasers, missiles, locks, threat, from
// the frame's threats on the viewer's ships (worked out once for all the rows), written over the
// first icons of `icons`, whose texts keep their room across frames; gives how many it wrote
// (`icons` grows to hold them, never shrinks).
std::size_t row_icons(const picture::SeenShip& ship, const PanelsIn& in, std::span<const tactical::Threat> threats,
                      std::vector<RowIcon>& icons);
// The panel's height: its rows', but leaving 250 points of the screen free, and never below 0.
[[nodiscard]] float height(std::size_t own, std::size_t teammates, Rect screen);

void show(const Pen& pen, const PanelsIn& in, const std::optional<PickLook>& banner, PanelsOut& out);

}  // namespace vey_client::play::ui::panels::fleet
