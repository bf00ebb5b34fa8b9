#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/ui/palette.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vey_client::play::screens::kit {

namespace {

using ui::pass::Galley;
using ui::pass::Stroke;

struct StyleLook {
  Premul label;
  Premul outline;
  std::optional<Premul> fill;
  std::optional<Premul> hover;
};

StyleLook look_of(ButtonStyle style) {
  switch (style) {
    case ButtonStyle::Bright: return {palette::kWhite, palette::kWhite, std::nullopt, palette::kHover};
    case ButtonStyle::Lit: return {palette::kWhite, palette::kWhite, palette::kUnlit, std::nullopt};
    case ButtonStyle::Danger: return {palette::kAlarm, palette::kAlarm, std::nullopt, palette::kHover};
    case ButtonStyle::Plain: break;
  }
  return {palette::kText, palette::kOutline, std::nullopt, palette::kHover};
}

Rect placed(Anchor anchor, Vec2 size, Vec2 at) {
  float x = at.x;
  float y = at.y;
  if (anchor.h == Horizontal::Centre) x -= size.x / 2;
  if (anchor.h == Horizontal::Right) x -= size.x;
  if (anchor.v == Vertical::Centre) y -= size.y / 2;
  if (anchor.v == Vertical::Bottom) y -= size.y;
  return Rect{{x, y}, {x + size.x, y + size.y}};
}

constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t fnv(std::uint64_t hash, std::string_view text) {
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
  return (hash ^ 0x1f) * kFnvPrime;  // the separator, so ("ab", "c") and ("a", "bc") differ
}

}  // namespace

std::uint64_t widget_id(std::string_view name, std::string_view part, std::string_view more) {
  return fnv(fnv(fnv(kFnvBasis, name), part), more);
}

void button_job(ButtonJob& job, std::optional<std::string_view> hint, std::string_view label, Premul colour,
                float size) {
  job.hint.reset();
  if (hint) job.hint = TextRun{*hint, TextStyle{Family::PlexMono400, std::max(size - 2.0f, 10.0f), palette::kMuted, 0}};
  job.upper = ui::UpperCased(label);
  job.label = TextRun{job.upper.text(), TextStyle{Family::Rajdhani600, size, colour, 0.08f * size}};
}

Vec2 ButtonJob::size(UiContext& ui) const {
  const Vec2 l = ui.lay_out({&label, 1}, std::nullopt).size;
  if (!hint) return l;
  const Vec2 h = ui.lay_out({&*hint, 1}, std::nullopt).size;
  return {h.x + kGap + l.x, std::max(h.y, l.y)};
}

Rect ButtonJob::paint_centred(UiContext& ui, Layer layer, Vec2 centre) const {
  // Each part measured once; they are painted with those sizes, left-aligned and centred on y.
  const Vec2 l = ui.lay_out({&label, 1}, std::nullopt).size;
  const Vec2 h = hint ? ui.lay_out({&*hint, 1}, std::nullopt).size : Vec2{};
  const Vec2 whole = hint ? Vec2{h.x + kGap + l.x, std::max(h.y, l.y)} : l;
  float x = centre.x - whole.x / 2;
  const auto paint = [&](const TextRun& run, Vec2 size) {
    const Rect r = placed(Anchor{Horizontal::Left, Vertical::Centre}, size, {x, centre.y});
    if (!run.text.empty()) ui.text(layer, r.min, {&run, 1}, std::nullopt);
    return r;
  };
  if (hint) x = paint(*hint, h).max.x + kGap;
  paint(label, l);
  return Rect{{centre.x - whole.x / 2, centre.y - whole.y / 2}, {centre.x + whole.x / 2, centre.y + whole.y / 2}};
}

float button_width(UiContext& ui, std::optional<std::string_view> hint, std::string_view label, float size) {
  ButtonJob job;
  button_job(job, hint, label, palette::kText, size);
  return job.size(ui).x;
}

std::optional<float> shake(const PaintState& paint, std::uint64_t id) {
  if (!paint.refusal || paint.refusal->id != id) return std::nullopt;
  const auto t = paint.now - paint.refusal->at;
  if (t < std::chrono::nanoseconds::zero() || t >= kShake) return std::nullopt;
  const double p = std::chrono::duration<double>(t).count() / std::chrono::duration<double>(kShake).count();
  return static_cast<float>(std::sin(3.0 * 2.0 * std::numbers::pi * p) * 4.0 * (1.0 - p));
}

bool button(PaintState& paint, UiContext& ui, Layer layer, const ButtonSpec& spec,
            std::optional<std::string_view> refusal, bool key_pressed, bool interactable) {
  const std::optional<Vec2> pointer = ui.pointer();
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
  paint.refusal = Refusal{std::string(*refusal), paint.now, spec.id, spec.rect};
  return false;
}

Rect write(UiContext& ui, Layer layer, Anchor anchor, std::span<const TextRun> runs, Vec2 at) {
  const bool any = std::ranges::any_of(runs, [](const TextRun& run) { return !run.text.empty(); });
  if (!any) return placed(anchor, ui.lay_out(runs, std::nullopt).size, at);
  // Laid out once: the facade places the galley by its anchor as it paints it, as `placed` would.
  const auto share = [](bool centre, bool end) { return centre ? 0.5f : end ? 1.0f : 0.0f; };
  const ui::pass::TextAnchor by{share(anchor.h == Horizontal::Centre, anchor.h == Horizontal::Right),
                                share(anchor.v == Vertical::Centre, anchor.v == Vertical::Bottom)};
  const ui::pass::PlacedText painted = ui.text_anchored(layer, at, by, runs, std::nullopt);
  const Vec2 size = painted.galley.size;
  return Rect{painted.corner, {painted.corner.x + size.x, painted.corner.y + size.y}};
}

Rect say(UiContext& ui, Layer layer, Anchor anchor, std::string_view text, Family family, float size, Vec2 at,
         Premul colour) {
  const TextRun run{text, TextStyle{family, size, colour, 0}};
  return write(ui, layer, anchor, {&run, 1}, at);
}

Rect say_tracked(UiContext& ui, Layer layer, Anchor anchor, std::string_view text, TextStyle style, float tracking,
                 Vec2 at) {
  style.spacing = tracking * style.size;
  const TextRun run{text, style};
  return write(ui, layer, anchor, {&run, 1}, at);
}

Rect wrapped(UiContext& ui, Layer layer, std::string_view text, TextStyle style, Vec2 top_left, float width) {
  const TextRun run{text, style};
  const Galley galley = text.empty() ? ui.lay_out({&run, 1}, width)
                                     : ui.text_anchored(layer, top_left, {}, {&run, 1}, width).galley;
  return Rect{top_left, {top_left.x + galley.size.x, top_left.y + galley.size.y}};
}

namespace {
struct HeadingJob {
  ui::UpperCased upper;
  TextRun run;
  HeadingJob(std::string_view text, Premul colour)
      : upper(text), run{upper.text(), TextStyle{Family::Rajdhani600, 11, colour, 2.64f}} {}
};
}  // namespace

Vec2 heading_size(UiContext& ui, std::string_view text) {
  const HeadingJob job(text, palette::kMuted);
  return ui.lay_out({&job.run, 1}, std::nullopt).size;
}

Rect heading(UiContext& ui, Layer layer, std::string_view text, Premul colour, Vec2 top_left) {
  const HeadingJob job(text, colour);
  return write(ui, layer, Anchor{}, {&job.run, 1}, top_left);
}

Rect tag(UiContext& ui, Layer layer, std::string_view text, Family family, float size, Premul colour, Vec2 at) {
  const TextRun run{text, TextStyle{family, size, colour, 0}};
  const Vec2 s = ui.lay_out({&run, 1}, std::nullopt).size;
  const Rect box{{at.x, at.y - (s.y + 2) / 2}, {at.x + s.x + 10, at.y + (s.y + 2) / 2}};
  ui.rect_stroke(layer, box, 0, Stroke{1, colour});
  ui.text(layer, {box.min.x + 5, box.min.y + 1}, {&run, 1}, std::nullopt);
  return box;
}

void veil(UiContext& ui, Premul colour) { ui.rect_fill(kVeilLayer, content(ui), 0, colour); }

void tip_under(UiContext& ui, Rect rect, std::string_view text) {
  const TextRun run{text, TextStyle{Family::Rajdhani500, 13, palette::kText, 0}};
  const Vec2 s = ui.lay_out({&run, 1}, std::nullopt).size;
  const float w = s.x + 12;
  const float h = s.y + 12;
  const float left = (rect.min.x + rect.max.x) / 2 - w / 2;
  const Rect box{{left, rect.max.y + 6}, {left + w, rect.max.y + 6 + h}};
  ui.rect_fill(kTipLayer, box, 0, palette::kTipFill);
  ui.rect_stroke(kTipLayer, box, 0, Stroke{1, palette::kAlarm});
  ui.text(kTipLayer, {box.min.x + 6, box.min.y + 6}, {&run, 1}, std::nullopt);
}

bool tip_due(const PaintState& paint) {
  if (!paint.refusal) return false;
  const auto age = paint.now - paint.refusal->at;
  return age >= std::chrono::nanoseconds::zero() && age < kTipFor;
}

bool ground_clicked(UiContext& ui, Rect area, Rect keep_out) {
  if (!ui.clicked(ui::pass::Button::Primary)) return false;
  const std::optional<Vec2> pointer = ui.pointer();
  return pointer && area.contains(*pointer) && !keep_out.contains(*pointer);
}

}  // namespace vey_client::play::screens::kit
