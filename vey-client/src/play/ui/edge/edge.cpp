/*
 * Words the warning for a ship outside the play area and picks its colour. `edge_line` takes the
 * tick at which damage starts from the run's `since`, and the vector back into the area from its
 * `at`. `sides_past` and `way_back` both read that one vector, so the sides named and the way back
 * agree. Nothing is kept between calls.
 */
#include "vey-client/src/play/ui/edge/edge.hpp"

#include <array>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "vey-asset/src/field.hpp"
#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/shown.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui::edge {

namespace {

using vey_shader_common::vec3;

// The sides of the box, the four horizontal ones named by their bearings, then top and bottom.
struct Side {
  // Unit vector pointing out of the box through this side.
  vec3 direction;
  std::string_view name;  // empty: named "{bearing} edge"
};
constexpr std::array<Side, 6> kSides = {{
    {{0, 0, -1}, {}},
    {{1, 0, 0}, {}},
    {{0, 0, 1}, {}},
    {{-1, 0, 0}, {}},
    {{0, 1, 0}, "top"},
    {{0, -1, 0}, "bottom"},
}};

float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A side is passed when its outward direction runs against `way_in`. For (-1200, 0, 0) only the +x
// side gives a negative product; past a corner, two or three sides are joined in table order.
std::string sides_past(vec3 way_in) {
  std::string sides;
  for (const Side& side : kSides) {
    if (!(dot(side.direction, way_in) < 0.0f)) continue;
    if (!sides.empty()) sides += kSidesJoin;
    if (side.name.empty()) {
      sides += fmt::format("{} edge", figures::bearing(side.direction));
    } else {
      sides += side.name;
    }
  }
  return sides;
}

// `way_in` must not be zero, as it is divided by its length, which is also the distance given.
std::string way_back(vec3 way_in) {
  const float length = std::sqrt(dot(way_in, way_in));
  const vec3 unit{way_in.x / length, way_in.y / length, way_in.z / length};
  return fmt::format("back in {} {}, {}", figures::bearing(unit), figures::elevation(unit),
                     figures::distance_words(length));
}

}  // namespace

std::optional<EdgeLine> edge_line(vey_protocol::ShipId ship, const EdgeRun& run, const PictureView& view,
                                  vey_render::view::RenderTime time) {
  const vey_asset::field::FieldLayout* layout = view.field_layout();
  if (layout == nullptr) return std::nullopt;
  const auto damage_from = vey_asset::field::edge_damage_from(run.since);
  if (!damage_from) return std::nullopt;
  const vec3 way_in = layout->play_area.way_in(run.at);

  std::string damage;
  pass::Premul colour = palette::kAlarm;
  if (time.tick < *damage_from) {
    const auto left = figures::until(*damage_from, time);
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
    // Whole seconds and the nanoseconds left over are converted apart, then added: 2.5 s is 2 +
    // 500000000 / 1e9.
    const float seconds = static_cast<float>(whole.count()) + static_cast<float>((left - whole).count()) / 1e9f;
    damage = fmt::format("edge damage in {:.1f} s", seconds);
    colour = palette::kAmber;
  } else {
    damage = std::string(kTakingDamage);
  }
  return EdgeLine{fmt::format("{}: past the {} · {} · {}", ship_name(view, ship), sides_past(way_in),
                              way_back(way_in), damage),
                  colour};
}

}  // namespace vey_client::play::ui::edge
