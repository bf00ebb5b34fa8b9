#pragma once
// The top bar of the match view, centred at the top: the objective, the match clock, the two
// stations' shield and hull, and "⚠ network" while the network watch reports a problem. Every
// element but the objective has a hover tip that explains it.
//
//   const Rect bar = top::show(pen, out, in);   // painted, reported as "top", solid to clicks
//   for (const Problem& problem : watch.problems()) text_line(top::problem_line(problem));
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "vey-client/src/play/session/watch.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/pen.hpp"

namespace vey_client::play::ui::panels::top {

inline constexpr Premul kStaleShieldBar = palette::faded(palette::kShield, 40);
inline constexpr Premul kStaleHullBar = palette::faded(palette::kText, 40);
inline constexpr float kBarsWidth = 120.0f;
inline constexpr float kHeight = 34.0f;
inline constexpr float kGap = 16.0f;

inline constexpr std::string_view kObjective = "DESTROY THE ENEMY STATION";
inline constexpr std::string_view kNotSeen = "not seen";
inline constexpr std::string_view kNetwork = "⚠ network";
inline constexpr std::string_view kLastSeen = "(last seen)";

// The parts' texts are literals, the picture's, or kept in the frame's text room.
namespace part {
// A text at least `min_width` wide.
struct Text {
  std::string_view text;
  pass::TextStyle style;
  float min_width = 0;
  std::optional<std::string_view> tip;
};
// A station's shield over its hull.
struct Bars {
  std::string_view tip;
  std::uint32_t shield;
  std::uint32_t shield_max;
  std::uint32_t hull;
  std::uint32_t hull_max;
  bool current;
};
// The amber-framed network warning.
struct Warning {
  std::string_view text;
  pass::TextStyle style;
  std::string_view tip;
};
}  // namespace part
using Part = std::variant<part::Text, part::Bars, part::Warning>;

// The bar's elements, in order, for this frame, into `parts` (emptied first); texts it makes are
// kept in `text`.
void parts(const PanelsIn& in, KeptText& text, std::vector<Part>& parts);
// Paints the bar 10 below the top of the pen's clip, reports it and its elements' tips; gives its
// rectangle.
Rect show(const Pen& pen, PanelsOut& out, const PanelsIn& in);

struct ShownStation {
  vey_protocol::Team team;
  std::string label;
  std::string tip;
  friend bool operator==(const ShownStation&, const ShownStation&) = default;
};
// For a viewer without a side: "Alpha station" then "Bravo station", each its own tip subject.
[[nodiscard]] std::array<ShownStation, 2> shown_stations();

// A problem's tip line, with its figure and the threshold it crossed.
[[nodiscard]] std::string problem_line(const session::watch::Problem& problem);

// The figure with one decimal, a trailing ".0" dropped: 10.0 gives "10", 12.5 gives "12.5".
[[nodiscard]] std::string number(float value);

}  // namespace vey_client::play::ui::panels::top
