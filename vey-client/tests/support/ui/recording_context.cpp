/*
 * Painting calls become values appended to one list, `calls_`, so a test reads them back in the
 * order they were made, either whole or through `on` for one layer. Calls that open areas and
 * scroll regions, handle text fields, move the keyboard or keep panels go on the same list without
 * a layer. Text is measured by `lay_out` with fixed metrics, and `text` stores that measure with
 * its record. Input questions are answered from fields the test sets, together with state left by
 * earlier calls: the keyboard capture, the clicks taken and the panels kept. `clear` resets the
 * list and the taken clicks but not the capture or the panels.
 */
#include "vey-client/tests/support/ui/recording_context.hpp"

#include "vey-client/src/play/ui/pass/row_breaks.hpp"

#include <algorithm>

namespace vey_client::play::ui::pass::testing {

// Records without a layer never match, since an empty optional is unequal to any layer; areas,
// scrolls and text fields are therefore found only through `calls`.
std::vector<RecordingUiContext::Call> RecordingUiContext::on(Layer layer) const {
  std::vector<Call> out;
  for (const auto& recorded : calls_) {
    if (recorded.layer == layer) out.push_back(recorded.call);
  }
  return out;
}

void RecordingUiContext::rect_fill(Layer layer, Rect rect, float rounding, Premul colour) {
  calls_.push_back({layer, RectFill{rect, rounding, colour}});
}
void RecordingUiContext::rect_stroke(Layer layer, Rect rect, float rounding, Stroke stroke) {
  calls_.push_back({layer, RectStroke{rect, rounding, stroke}});
}
void RecordingUiContext::circle_fill(Layer layer, Vec2 centre, float radius, Premul colour) {
  calls_.push_back({layer, CircleFill{centre, radius, colour}});
}
void RecordingUiContext::circle_stroke(Layer layer, Vec2 centre, float radius, Stroke stroke) {
  calls_.push_back({layer, CircleStroke{centre, radius, stroke}});
}
void RecordingUiContext::line(Layer layer, Vec2 from, Vec2 to, Stroke stroke) {
  calls_.push_back({layer, Line{from, to, stroke}});
}
// The points are copied out of the span, so the record stays valid when the painter reuses its
// buffer.
void RecordingUiContext::polyline(Layer layer, std::span<const Vec2> points, bool closed, Stroke stroke) {
  calls_.push_back({layer, Polyline{{points.begin(), points.end()}, closed, stroke}});
}
void RecordingUiContext::convex_fill(Layer layer, std::span<const Vec2> points, Premul colour) {
  calls_.push_back({layer, ConvexFill{{points.begin(), points.end()}, colour}});
}
void RecordingUiContext::fan(Layer layer, Vec2 centre, std::span<const Vec2> rim, Premul colour) {
  calls_.push_back({layer, Fan{centre, {rim.begin(), rim.end()}, colour}});
}
void RecordingUiContext::mesh(Layer layer, std::span<const MeshVertex> vertices, std::span<const std::uint16_t> indices) {
  calls_.push_back({layer, Mesh{{vertices.begin(), vertices.end()}, {indices.begin(), indices.end()}}});
}

// The clip is only recorded: later calls on the layer keep their full geometry, and a reader has
// to apply the cut itself.
void RecordingUiContext::clip(Layer layer, Rect rect) { calls_.push_back({layer, Clip{rect}}); }

Galley RecordingUiContext::lay_out(std::span<const TextRun> runs, std::optional<float> wrap) {
  // Rows of fixed-width characters, broken as the toolkit's facade breaks them; a row's height is
  // that of its largest run.
  Galley galley;
  ui::pass::RowBreaks rows(wrap);
  const auto end_row = [&](const ui::pass::RowBreaks::End& end) {
    galley.size.x = std::max(galley.size.x, end.width);
    galley.size.y += end.height;
    ++galley.rows;
  };
  for (const TextRun& run : runs) {
    // At size 16 with spacing 1, a character advances 0.5 * 16 + 1 = 9 and its row is 1.25 * 16 =
    // 20 high.
    const float advance = kGlyphEm * run.style.size + run.style.spacing;
    const float height = kLineEm * run.style.size;
    for (std::size_t i = 0; i < run.text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(run.text[i]);
      // For example, "é" is the bytes C3 A9: C3 is placed with one advance, and A9 & C0 gives 80,
      // so it adds no width.
      if ((byte & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte: the same character
      if (byte == '\n') {
        end_row(rows.newline(height, 0));
        continue;
      }
      while (const auto end = rows.before(advance, 0)) end_row(*end);
      rows.placed(byte, advance, height, 0);
    }
  }
  // Ends the row still open after the last run. The test for zero rows gives empty text one row,
  // so a galley always has at least one.
  if (rows.x > 0 || rows.height > 0 || galley.rows == 0) end_row(rows.newline(0, 0));
  return galley;
}

void RecordingUiContext::text(Layer layer, Vec2 at, std::span<const TextRun> runs, std::optional<float> wrap) {
  // Measured with the same runs and wrap the painter could pass to `lay_out`, so the recorded
  // galley equals what it would have been told.
  Text text{at, {}, wrap, lay_out(runs, wrap)};
  for (const TextRun& run : runs) text.runs.push_back({std::string(run.text), run.style});
  calls_.push_back({layer, std::move(text)});
}

void RecordingUiContext::begin_area(std::string_view id, Rect rect) {
  calls_.push_back({std::nullopt, BeginArea{std::string(id), rect}});
}
void RecordingUiContext::begin_front_area(std::string_view id, Rect rect) {
  calls_.push_back({std::nullopt, BeginArea{std::string(id), rect, true}});
}
void RecordingUiContext::end_area() { calls_.push_back({std::nullopt, EndArea{}}); }
// Every region gets the same `scrolled`, whatever its id, and the height later given to
// `end_scroll` does not limit it.
float RecordingUiContext::begin_scroll(std::string_view id, Rect rect) {
  calls_.push_back({std::nullopt, BeginScroll{std::string(id), rect}});
  return scrolled;
}
void RecordingUiContext::end_scroll(float content_height) { calls_.push_back({std::nullopt, EndScroll{content_height}}); }

bool RecordingUiContext::layer_under(Vec2 point) const {
  return std::ranges::any_of(under, [&](const Rect& r) { return r.contains(point); });
}
bool RecordingUiContext::wants_keyboard() const { return text_field_active || captured_; }
// The capture outlasts `clear`, so `wants_keyboard` stays true in later frames until
// `release_keyboard` is called.
void RecordingUiContext::capture_keyboard() {
  captured_ = true;
  calls_.push_back({std::nullopt, CaptureKeyboard{}});
}

void RecordingUiContext::release_keyboard() {
  captured_ = false;
  calls_.push_back({std::nullopt, ReleaseKeyboard{}});
}
TextFieldState RecordingUiContext::text_field(std::string_view id, Rect rect, std::string& text,
                                              const TextFieldLook& look) {
  // The replacement comes before the record is made, so the record holds the new text. `typed`
  // stays set, so every later field or box receives it too until the test resets it.
  if (typed) text = *typed;
  calls_.push_back({std::nullopt, TextField{std::string(id), rect, text, look.take_focus, false, look.style, look.padding}});
  return field_state;
}
TextFieldState RecordingUiContext::text_box(std::string_view id, Rect rect, std::string& text,
                                            const TextFieldLook& look) {
  if (typed) text = *typed;
  calls_.push_back({std::nullopt, TextField{std::string(id), rect, text, look.take_focus, true, look.style, look.padding}});
  return field_state;
}

bool RecordingUiContext::clicked(Button button) const { return clicks.at(static_cast<std::size_t>(button)); }
// With a click set, the first call returns true and the second false, while `clicked` goes on
// returning true because it ignores the taken marks.
bool RecordingUiContext::take_click(Button button) {
  const auto index = static_cast<std::size_t>(button);
  if (!clicks.at(index) || clicks_taken_.at(index)) return false;
  clicks_taken_.at(index) = true;
  return true;
}

bool RecordingUiContext::double_clicked(Button button) const {
  return double_clicks.at(static_cast<std::size_t>(button));
}

// Replaces the earlier set rather than adding to it; `over_panels` answers from these rectangles
// until the next call, and an empty span leaves none.
void RecordingUiContext::keep_panels(std::span<const Rect> panels) {
  panels_.assign(panels.begin(), panels.end());
  calls_.push_back({std::nullopt, KeepPanels{panels_}});
}
bool RecordingUiContext::over_panels(Vec2 point) const {
  return std::ranges::any_of(panels_, [&](const Rect& r) { return r.contains(point); });
}

}  // namespace vey_client::play::ui::pass::testing
