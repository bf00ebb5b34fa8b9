/*
 * Turns the painting calls of a recorded UI into a list of readable layout faults, empty when none
 * is found. It first works out the layers' paint order, then reduces each call to the rectangle
 * left after clipping, and last walks these in paint order. That walk keeps the panels painted so
 * far, and each new fill or text is judged against them, so the sort must come before it.
 */
#include "vey-client/tests/support/ui/layout_faults.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace vey_client::play::ui::pass::testing {

namespace {

using Rec = RecordingUiContext;

std::string named(Rect r) { return fmt::format("({}, {})–({}, {})", r.min.x, r.min.y, r.max.x, r.max.y); }

// Rectangles that only touch do not meet: x from 0 to 10 and x from 10 to 20 give max 10 <= min
// 10, so nothing.
std::optional<Rect> meet(Rect a, Rect b) {
  const Rect m{{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)}, {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
  if (m.max.x <= m.min.x || m.max.y <= m.min.y) return std::nullopt;
  return m;
}

// `inner` inside `outer`, up to the slack on each edge.
bool inside(Rect inner, Rect outer, float slack) {
  return inner.min.x >= outer.min.x - slack && inner.min.y >= outer.min.y - slack && inner.max.x <= outer.max.x + slack &&
         inner.max.y <= outer.max.y + slack;
}

// Whether `a` and `b` share more than the slack on both axes.
bool overlap(Rect a, Rect b, float slack) {
  // With a slack of 1, a shared strip 1 wide and 50 high is no overlap, as both sides must exceed
  // the slack.
  const auto m = meet(a, b);
  return m && m->max.x - m->min.x > slack && m->max.y - m->min.y > slack;
}

// at(0) throws on an empty list; the caller drops shapes without points first.
Rect bounds(const std::vector<Vec2>& points) {
  Rect r{points.at(0), points.at(0)};
  for (const Vec2& p : points) {
    r.min = {std::min(r.min.x, p.x), std::min(r.min.y, p.y)};
    r.max = {std::max(r.max.x, p.x), std::max(r.max.y, p.y)};
  }
  return r;
}

std::string joined(const Rec::Text& text) {
  std::string out;
  for (const auto& run : text.runs) out += run.text;
  return out;
}

// One painting call as the checks see it: what it covers, cut to its layer's clip.
struct Placed {
  std::size_t rank = 0;  // the paint order
  std::string_view layer;
  enum Kind : std::uint8_t { Fill, Text, Other } kind = Other;
  Rect rect;     // as drawn
  Rect visible;  // cut to the clip
  bool scrolled = false;
  std::string what;
};

// A panel found so far: its rectangle and what named it.
struct Panel {
  Rect rect;
  std::string what;
  // Texts that start on this panel, kept so that later ones can be compared with them.
  std::vector<std::pair<Rect, std::string>> texts;
};

}  // namespace

std::vector<std::string> layout_faults(const RecordingUiContext& ui, const LayoutChecks& checks) {
  const Rect window{{0, 0}, ui.screen()};
  const float slack = checks.slack;
  std::vector<std::string> faults;

  // The layers' paint order: by order, then by first use.
  std::vector<Layer> layers;
  for (const auto& recorded : ui.calls()) {
    if (recorded.layer && std::ranges::find(layers, *recorded.layer) == layers.end()) layers.push_back(*recorded.layer);
  }
  // The sort must be stable to keep first use as the tie-break: orders 2, 1, 1 come out as the
  // second, the third, then the first layer.
  std::ranges::stable_sort(layers, {}, &Layer::order);
  const auto rank_of = [&](Layer layer) {
    return static_cast<std::size_t>(std::ranges::find(layers, layer) - layers.begin());
  };

  // The newest clip of each layer name, in force for that layer's later calls until another
  // replaces it.
  std::map<std::string_view, Rect> clips;
  // A depth and not a flag, so that ending an inner scroll region leaves the outer one in force.
  int scrolls = 0;
  std::vector<Placed> placed;
  for (std::size_t i = 0; i < ui.calls().size(); ++i) {
    const auto& [layer, call] = ui.calls()[i];
    if (std::holds_alternative<Rec::BeginScroll>(call)) ++scrolls;
    if (std::holds_alternative<Rec::EndScroll>(call)) --scrolls;
    // Handled before the layer tests, so a field counts even without a layer or on a skipped one.
    // As Other, it is only checked against the window.
    if (const auto* field = std::get_if<Rec::TextField>(&call)) {
      placed.push_back({i, "text fields", Placed::Other, field->rect, field->rect, scrolls > 0, "field " + field->id});
    }
    if (!layer) continue;
    if (std::ranges::find(checks.skip, layer->name) != checks.skip.end()) continue;
    if (const auto* clip = std::get_if<Rec::Clip>(&call)) {
      clips[layer->name] = clip->rect;
      continue;
    }
    // Scaling by the number of calls keeps layers apart: with 100 calls, call 5 of layer 1 ranks
    // 105, after call 99 of layer 0.
    Placed p{rank_of(*layer) * ui.calls().size() + i, layer->name, Placed::Other, {}, {}, scrolls > 0, {}};
    if (const auto* fill = std::get_if<Rec::RectFill>(&call)) {
      // A fully transparent fill hides nothing and must not count as a panel.
      if (fill->colour.a == 0) continue;
      p.kind = Placed::Fill;
      p.rect = fill->rect;
      p.what = "fill";
    } else if (const auto* shape = std::get_if<Rec::ConvexFill>(&call)) {
      if (shape->colour.a == 0 || shape->points.empty()) continue;
      p.kind = Placed::Fill;
      p.rect = bounds(shape->points);
      p.what = "panel";
    } else if (const auto* stroke = std::get_if<Rec::RectStroke>(&call)) {
      p.rect = stroke->rect;
      p.what = "outline";
    } else if (const auto* text = std::get_if<Rec::Text>(&call)) {
      if (joined(*text).empty()) continue;
      p.kind = Placed::Text;
      p.rect = Rect{text->at, {text->at.x + text->galley.size.x, text->at.y + text->galley.size.y}};
      p.what = "\"" + joined(*text) + "\"";
    } else {
      continue;
    }
    const auto clip = clips.find(layer->name);
    // Without a clip the whole rectangle is visible; the later checks use only this visible part.
    const auto visible = clip == clips.end() ? std::optional(p.rect) : meet(p.rect, clip->second);
    if (!visible) continue;  // cut away whole
    p.visible = *visible;
    p.what = fmt::format("{} {} on {}", p.what, named(p.rect), p.layer);
    placed.push_back(std::move(p));
  }
  std::ranges::stable_sort(placed, {}, &Placed::rank);

  std::vector<Panel> panels;
  for (const Placed& p : placed) {
    // A scroll region brings its content into view vertically only.
    const Rect reach = p.scrolled ? Rect{{window.min.x, p.visible.min.y}, {window.max.x, p.visible.max.y}} : window;
    if (!inside(p.visible, reach, slack)) faults.push_back(p.what + " leaves the window");
    if (p.kind == Placed::Fill) {
      // What lay beneath a fill of the whole window no longer matters, so later items are judged
      // only against panels painted after it. The fill itself does not become a panel.
      if (inside(window, p.visible, slack)) {
        panels.clear();  // a veil
        continue;
      }
      // A fill within a known panel is decoration on it, such as a button: it adds no panel, and
      // text on it is held to the outer one.
      if (std::ranges::any_of(panels, [&](const Panel& q) { return inside(p.visible, q.rect, slack); })) continue;
      for (const Panel& q : panels) {
        // Order counts here: a small panel painted over a large one was accepted above, but a
        // large one painted over a small one is reported.
        if (overlap(p.visible, q.rect, slack)) faults.push_back(p.what + " overlaps " + q.what);
      }
      panels.push_back({p.visible, p.what, {}});
    } else if (p.kind == Placed::Text) {
      // The top left corner decides which panel a text belongs to; if several contain it, the one
      // painted first is taken.
      const auto on = std::ranges::find_if(panels, [&](const Panel& q) { return q.rect.contains(p.visible.min); });
      if (on == panels.end()) {
        // The text starts off every panel, yet its far end may still reach one.
        for (const Panel& q : panels) {
          if (overlap(p.visible, q.rect, slack)) faults.push_back(p.what + " runs onto " + q.what);
        }
        continue;
      }
      if (!inside(p.visible, on->rect, slack)) faults.push_back(p.what + " runs out of " + on->what);
      for (const auto& [other, what] : on->texts) {
        if (overlap(p.visible, other, slack)) faults.push_back(p.what + " runs into " + what);
      }
      // Added after the comparisons, so a text is never compared with itself and each pair is
      // reported at most once.
      on->texts.emplace_back(p.visible, p.what);
    }
  }
  return faults;
}

}  // namespace vey_client::play::ui::pass::testing
