/*
 * Outlines the hovered group and writes its breakdown beneath. The hovered root finds the group in
 * the UI's label state, and the members' points give both the outline and its centre. A piece that
 * cannot be had ends the call before anything is painted.
 */
#include <algorithm>
#include <cmath>

#include "vey-client/src/play/ui/groups.hpp"
#include "vey-client/src/play/ui/labels/kinds.hpp"

namespace vey_client::play::ui::labels {

namespace {

constexpr int kOutlinePercent = 60;
constexpr float kOutlineGrow = 8.0f;
constexpr float kBelowCentre = 18.0f;

}  // namespace

void group(Out& out, const LabelIn& in, std::span<const Rect> avoid) {
  if (!in.ui.hover.under) return;
  const auto* hovered = std::get_if<under::Group>(&in.ui.hover.under->is);
  if (hovered == nullptr) return;
  const auto found = std::ranges::find(in.ui.labels.groups, hovered->root, &Group::root);
  if (found == in.ui.labels.groups.end() || found->members.empty()) return;
  const picture::Contents& contents = in.view.contents();
  const auto root = contents.ships.seen(hovered->root, contents.viewer);
  if (!root) return;
  const std::vector<vey_shader_common::vec2> points = groups::true_points(*found, in.view, in.camera.view, in.time);
  if (points.empty()) return;
  vey_shader_common::vec2 sum(0.0f, 0.0f);
  for (const auto p : points) sum = vey_shader_common::vec2(sum.x + p.x, sum.y + p.y);
  // Never zero, as an empty list has returned above. The centre is the mean: points (0, 0), (30,
  // 0) and (60, 90) give (30, 30), with the text at (30, 48).
  const float n = static_cast<float>(points.size());
  const vey_shader_common::vec2 centre(sum.x / n, sum.y / n);

  // The root ship's side colours the whole group.
  const Premul colour = team_colour(*root, in);
  const pass::Stroke stroke{1.0f, palette::faded(colour, kOutlinePercent)};
  for (const groups::LineShape& line : groups::spread_shapes(points, stroke, centre, kOutlineGrow)) {
    out.ui.line(kLabelLayer, line.from, line.to, line.stroke);
  }
  // FIXME: a hovered group's label still takes heap: its breakdown's string and its points' lists.
  out.beside(out.text.keep(groups::breakdown(*found, in.view, in.time.tick)), colour, Anchor::kTop, {}, avoid,
             {centre.x, centre.y + kBelowCentre});
}

}  // namespace vey_client::play::ui::labels
