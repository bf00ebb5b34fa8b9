/*
 * Turns a button's description into painted shapes and text and decides whether it acts in this
 * frame. `button` takes its colours from `look_of`, its sideways offset from `shake` and its text
 * from a `ButtonJob`, then resolves the click or key. A refused press is stored in
 * `PaintState::refusal`, and later frames read it back through `shake` and `tip_due`, matching the
 * shake by widget id. Ids must therefore stay the same from frame to frame.
 */
#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/ui/palette.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vey_client::play::screens::kit {

namespace {

using ui::pass::Galley;
using ui::pass::placed;
using ui::pass::Stroke;

// An empty `fill` or `hover` means no background is painted in that state.
struct StyleLook {
  Premul label;
  Premul outline;
  std::optional<Premul> fill;
  std::optional<Premul> hover;
};

// Plain leaves the switch and shares the final return, so a value outside the enum also gets a
// look.
StyleLook look_of(ButtonStyle style) {
  switch (style) {
    case ButtonStyle::Bright: return {palette::kWhite, palette::kWhite, std::nullopt, palette::kHover};
    case ButtonStyle::Lit: return {palette::kWhite, palette::kWhite, palette::kUnlit, std::nullopt};
    case ButtonStyle::Danger: return {palette::kAlarm, palette::kAlarm, std::nullopt, palette::kHover};
    case ButtonStyle::Plain: break;
  }
  return {palette::kText, palette::kOutline, std::nullopt, palette::kHover};
}

constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t fnv(std::uint64_t hash, std::string_view text) {
  // The cast stops a negative `char` from being sign-extended into the hash's upper bits. The
  // product wraps at 64 bits, as unsigned arithmetic does.
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
  return (hash ^ 0x1f) * kFnvPrime;  // the separator, so ("ab", "c") and ("a", "bc") differ
}

}  // namespace

std::uint64_t widget_id(std::string_view name, std::string_view part, std::string_view more) {
  // An omitted part still mixes in its separator, so leaving one out gives the same id as passing
  // an empty string.
  return fnv(fnv(fnv(kFnvBasis, name), part), more);
}

void button_job(ButtonJob& job, std::optional<std::string_view> hint, std::string_view label, Premul colour,
                float size) {
  // A job may be filled again, so a hint from its last use has to go.
  job.hint.reset();
  if (hint) job.hint = TextRun{*hint, TextStyle{Family::PlexMono400, std::max(size - 2.0f, 10.0f), palette::kMuted, 0}};
  // Set before `label`, whose run views this text. At size 11 the hint gets max(9, 10) = 10 and
  // the label a spacing of 0.88.
  job.upper = ui::UpperCased(label);
  job.label = TextRun{job.upper.text(), TextStyle{Family::Rajdhani600, size, colour, 0.08f * size}};
}

Vec2 ButtonJob::size(UiContext& ui) const {
  const Vec2 l = ui.lay_out({&label, 1}, std::nullopt).size;
  if (!hint) return l;
  const Vec2 h = ui.lay_out({&*hint, 1}, std::nullopt).size;
  // A 20 × 12 hint and a 40 × 14 label give 20 + 7 + 40 = 67 by 14.
  return {h.x + kGap + l.x, std::max(h.y, l.y)};
}

Rect ButtonJob::paint_centred(UiContext& ui, Layer layer, Vec2 centre) const {
  // Each part measured once; they are painted with those sizes, left-aligned and centred on y.
  const Vec2 l = ui.lay_out({&label, 1}, std::nullopt).size;
  const Vec2 h = hint ? ui.lay_out({&*hint, 1}, std::nullopt).size : Vec2{};
  const Vec2 whole = hint ? Vec2{h.x + kGap + l.x, std::max(h.y, l.y)} : l;
  float x = centre.x - whole.x / 2;
  const auto paint = [&](const TextRun& run, Vec2 size) {
    const Rect r = placed(Anchor::kLeft, {x, centre.y}, size);
    if (!run.text.empty()) ui.text(layer, r.min, {&run, 1}, std::nullopt);
    return r;
  };
  if (hint) x = paint(*hint, h).max.x + kGap;
  paint(label, l);
  return Rect{{centre.x - whole.x / 2, centre.y - whole.y / 2}, {centre.x + whole.x / 2, centre.y + whole.y / 2}};
}

float button_width(UiContext& ui, std::optional<std::string_view> hint, std::string_view label, float size) {
  ButtonJob job;
  // The colour is only there to fill the run; nothing is painted from this job.
  button_job(job, hint, label, palette::kText, size);
  return job.size(ui).x;
}

std::optional<float> shake(const PaintState& paint, std::uint64_t id) {
  if (!paint.refusal || paint.refusal->id != id) return std::nullopt;
  const auto t = paint.now - paint.refusal->at;
  if (t < std::chrono::nanoseconds::zero() || t >= kShake) return std::nullopt;
  const double p = std::chrono::duration<double>(t).count() / std::chrono::duration<double>(kShake).count();
  // Three swings that fade out: at t = 0 the offset is 0, and at p = 1/12 (about 29 ms) it is 1 ·
  // 4 · 11/12 ≈ 3.7. An offset of 0 still counts as shaking, which `button` shows with the alarm
  // outline.
  return static_cast<float>(std::sin(3.0 * 2.0 * std::numbers::pi * p) * 4.0 * (1.0 - p));
}

bool button(PaintState& paint, UiContext& ui, Layer layer, const ButtonSpec& spec,
            std::optional<std::string_view> refusal, bool key_pressed, bool interactable) {
  const std::optional<Vec2> pointer = ui.pointer();
  // Tested against the resting rectangle, not the shaken one, so the target stays still under the
  // pointer.
  const bool hovered = interactable && pointer && spec.rect.contains(*pointer);
  if (hovered) ui.hand_cursor();
  const StyleLook look = look_of(spec.style);
  const std::optional<float> dx = shake(paint, spec.id);
  const Rect r{{spec.rect.min.x + dx.value_or(0), spec.rect.min.y}, {spec.rect.max.x + dx.value_or(0), spec.rect.max.y}};
  const std::optional<Premul> fill = hovered && spec.style != ButtonStyle::Lit ? look.hover : look.fill;
  if (fill) ui.rect_fill(layer, r, 0, *fill);
  ui.rect_stroke(layer, r, 0, Stroke{1, dx ? palette::kAlarm : look.outline});
  ButtonJob job;
  button_job(job, spec.hint, spec.label, look.label, spec.size);
  job.paint_centred(ui, layer, Vec2{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2});
  // The click is taken, not only read: a button painted later over the same place makes no act.
  const bool acts = key_pressed || (hovered && ui.take_click(ui::pass::Button::Primary));
  if (!acts) return false;
  if (!refusal) return true;
  // The text is copied because it outlives this call. A new refusal replaces the last one, so one
  // button shakes at a time.
  paint.refusal = Refusal{std::string(*refusal), paint.now, spec.id, spec.rect};
  return false;
}

void veil(UiContext& ui, Premul colour) { ui.rect_fill(kVeilLayer, content(ui), 0, colour); }

bool tip_due(const PaintState& paint) {
  if (!paint.refusal) return false;
  const auto age = paint.now - paint.refusal->at;
  return age >= std::chrono::nanoseconds::zero() && age < kTipFor;
}

bool ground_clicked(UiContext& ui, Rect area, Rect keep_out) {
  if (!ui.clicked(ui::pass::Button::Primary)) return false;
  // With no pointer position the click counts as outside the area. `menu` asks this before its
  // rows; a click inside `keep_out` gives false and the rows still get their turn.
  const std::optional<Vec2> pointer = ui.pointer();
  return pointer && area.contains(*pointer) && !keep_out.contains(*pointer);
}

}  // namespace vey_client::play::screens::kit
