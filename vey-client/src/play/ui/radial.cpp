// The radial menu: the entry the pointer points at, and its painting (opening it and its entries
// are in frame/radial_entries.cpp, beside the acts they carry).
#include "vey-client/src/play/ui/radial.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui {

namespace {

using keys::Command;
using keys::CommandKind;
using pass::Premul;
using pass::Vec2;

constexpr float kRadialFontSize = 13.0f;
constexpr float kRadialBoxPad = 16.0f;  // the label's width plus this is the box's width
constexpr float kRadialBoxHalfHeight = 11.0f;

// The entry directions: (0, −1) turned clockwise on screen by 2π/n, again and again.
std::vector<Vec2> radial_directions(std::size_t n) {
  std::vector<Vec2> directions;
  directions.reserve(n);
  const float turn = 2.0f * std::numbers::pi_v<float> / static_cast<float>(n);
  const float c = std::cos(turn);
  const float s = std::sin(turn);
  Vec2 d{0.0f, -1.0f};
  for (std::size_t k = 0; k < n; ++k) {
    directions.push_back(d);
    d = Vec2{d.x * c - d.y * s, d.x * s + d.y * c};
  }
  return directions;
}

// A key whose order as a signed integer is the total order of floats (−NaN < −∞ < … < +∞ < +NaN).
std::int32_t radial_total_key(float value) {
  const auto bits = std::bit_cast<std::int32_t>(value);
  return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

}  // namespace

std::optional<std::size_t> Radial::hot(float x, float y) const {
  const Vec2 d{x - centre.x, y - centre.y};
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  if (length < radial::kDeadZone || entries.empty()) return std::nullopt;
  if (entries.size() == 1) return 0;
  const Vec2 u{d.x / length, d.y / length};
  const std::vector<Vec2> directions = radial_directions(entries.size());
  std::size_t best = 0;
  std::int32_t best_key = 0;
  for (std::size_t k = 0; k < directions.size(); ++k) {
    const std::int32_t key = radial_total_key(directions[k].x * u.x + directions[k].y * u.y);
    if (k == 0 || key >= best_key) {  // of equal products the later entry wins
      best = k;
      best_key = key;
    }
  }
  return best;
}

void Radial::paint(pass::UiContext& context, float x, float y) const {
  const std::optional<std::size_t> hot_entry = hot(x, y);
  context.circle_fill(radial::kLayer, centre, radial::kHubRadius, palette::kTipFill);
  context.circle_stroke(radial::kLayer, centre, radial::kHubRadius, pass::Stroke{1.0f, palette::kHubRim});
  const std::vector<Vec2> directions = radial_directions(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const bool is_hot = hot_entry == k;
    const Vec2 p{centre.x + radial::kEntryDistance * directions[k].x,
                 centre.y + radial::kEntryDistance * directions[k].y};
    const pass::TextRun label{entries[k].label,
                              {pass::Family::Rajdhani600, kRadialFontSize, is_hot ? palette::kBlack : palette::kText}};
    const Vec2 size = context.lay_out({&label, 1}, std::nullopt).size;
    const float hw = (size.x + kRadialBoxPad) / 2.0f;
    const pass::Rect box{{p.x - hw, p.y - kRadialBoxHalfHeight}, {p.x + hw, p.y + kRadialBoxHalfHeight}};
    context.rect_fill(radial::kLayer, box, 0.0f, is_hot ? palette::kWhite : palette::kTipFill);
    context.rect_stroke(radial::kLayer, box, 0.0f, pass::Stroke{1.0f, is_hot ? palette::kWhite : palette::kRim});
    context.text(radial::kLayer, {p.x - size.x / 2.0f, p.y - size.y / 2.0f}, {&label, 1}, std::nullopt);
    if (!is_hot) continue;
    const Vec2 out{p.x - centre.x, p.y - centre.y};
    const float reach = std::sqrt(out.x * out.x + out.y * out.y);
    const Vec2 u = reach > 0.0f && std::isfinite(reach) ? Vec2{out.x / reach, out.y / reach} : Vec2{};
    // Where the line leaves the box: the nearer of its crossings of the box's sides. A zero
    // component gives an infinite crossing, and a crossing that is not a number is ignored.
    const float t = std::fmin(hw / std::fabs(u.x), kRadialBoxHalfHeight / std::fabs(u.y));
    context.line(radial::kLayer, {centre.x + radial::kHubRadius * u.x, centre.y + radial::kHubRadius * u.y},
                 {p.x - t * u.x, p.y - t * u.y}, pass::Stroke{1.0f, palette::kWhite});
  }
}

}  // namespace vey_client::play::ui
