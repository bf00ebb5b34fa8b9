#pragma once
// The deck: the wide panel of the selected ship along the bottom of the screen. Its left column
// shows the ship (name, class, speed, altitude, shield and hull, the enemy locks on it, its active
// target, its formation); without a selected ship only the respawn countdown, while there is one.
//
//   const Rect deck = deck::show(pen, in, out);   // the same rectangle with or without a ship
//
// Nothing is kept between frames and nothing fails: a missing class row reads "a ship" with "?"
// numbers, a ship not drawn reads 0 m/s and "alt ?".
#include <chrono>
#include <span>
#include <vector>
#include <string>
#include <string_view>
#include <utility>

#include "vey-client/src/play/ui/panels/pen.hpp"

namespace vey_client::play::ui::panels::deck {

inline constexpr float kHeight = 153.0f;

// The deck's rectangle and its columns, from the screen.
struct Layout {
  Rect deck;
  Rect inner;
  float column;  // the width of the left and the middle column
  Rect left;
  Rect middle;
  Rect grid;
  friend bool operator==(const Layout&, const Layout&) = default;
};
[[nodiscard]] Layout layout(Rect screen);

// Writes the values from `x` on one line centred on `y`, " · " between them, each with its tip;
// gives the values joined with " · ", kept in `out`'s text room.
std::string_view numbers(const Pen& pen, std::span<const std::pair<std::string_view, std::string_view>> values,
                         PanelsOut& out, float x, float y);

Rect show(const Pen& pen, const PanelsIn& in, PanelsOut& out);

// The words of an aim and their hover tip: a direction's bearing ("090°"), a ship's name ("a ship"
// when unseen or of an unknown class), "volley", or a rock's name.
struct Heading {
  std::string words;
  std::string_view tip;
  friend bool operator==(const Heading&, const Heading&) = default;
};
[[nodiscard]] Heading heading(const vey_protocol::Aim& aim, const PictureView& view);
// The facing line's words: "facing: free", "facing: aimed at {}" or "facing: held {} {}", then
// " · roll {}" for a roll other than 0.
[[nodiscard]] std::string facing_line(const std::optional<vey_protocol::Facing>& facing, const PictureView& view);
// How many waypoint rows fit above the facing, lasers and missiles lines: 4, less one for each.
[[nodiscard]] std::size_t rows_that_fit(bool lasers, bool launcher);
// The first row shown of `points`, keeping the selected one (an index) among the `fit` shown.
[[nodiscard]] std::size_t first_row(std::optional<std::size_t> selected, std::size_t fit);

// The orders column in the middle: the "Orders" heading, what the ship is doing, its waypoints with
// each leg's length, climb and facing (a click selects, "✕" deletes), its standing facing, its
// lasers line and its missiles row. Appends its rows.
void orders(const Pen& pen, const PanelsIn& in, const Layout& at, const picture::SeenShip& ship, PanelsOut& out);

// The command grid in the right column for the selected ship: ten cells, each with its glyph,
// label, key, count and reload wipe; on, available or refused (a shake). Appends one row a cell.
void grid(const Pen& pen, const PanelsIn& in, const Layout& at, const picture::SeenShip& ship, PanelsOut& out);
// How far a refused command's cell is moved along x at `age` after the refusal; 0 from 0.35 s.
[[nodiscard]] float shake(std::chrono::nanoseconds age);

}  // namespace vey_client::play::ui::panels::deck
