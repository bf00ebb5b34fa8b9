// "ui.cursor": the open radial menu, the crosshair at a camera drag's anchor and the pick state's
// word beside the pointer, painted over everything but the toolkit's tooltips.
#include <string>

#include "vey-client/src/play/ui/casing.hpp"
#include "vey-client/src/play/ui/frame/steps.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::ui::frame::steps {

namespace {

constexpr pass::Layer kCursorLayer{pass::Order::Tooltip, "cursor"};
constexpr pass::Stroke kCrosshair{1.5f, palette::kPale};
constexpr float kCrosshairRadius = 5.0f;
constexpr float kTickEnd = 11.0f;
constexpr pass::TextStyle kWordStyle{pass::Family::Rajdhani700, 11.0f, palette::kBlack, 1.1f};
constexpr pass::Vec2 kBoxOffset{16.0f, 20.0f};
constexpr pass::Vec2 kBoxPadding{12.0f, 2.0f};
// The box's offset plus half its padding: 16 + 12 / 2 = 22 and 20 + 2 / 2 = 21. This centres the
// word in its box, so the three constants have to change together.
constexpr pass::Vec2 kTextOffset{22.0f, 21.0f};

// The four ticks run from the circle's edge, 5 from the centre, out to 11, which leaves the anchor
// point itself uncovered.
void crosshair(pass::UiContext& context, pass::Vec2 at) {
  context.circle_stroke(kCursorLayer, at, kCrosshairRadius, kCrosshair);
  const float r = kCrosshairRadius;
  context.line(kCursorLayer, {at.x + r, at.y}, {at.x + kTickEnd, at.y}, kCrosshair);
  context.line(kCursorLayer, {at.x - r, at.y}, {at.x - kTickEnd, at.y}, kCrosshair);
  context.line(kCursorLayer, {at.x, at.y + r}, {at.x, at.y + kTickEnd}, kCrosshair);
  context.line(kCursorLayer, {at.x, at.y - r}, {at.x, at.y - kTickEnd}, kCrosshair);
}

void pick_word(pass::UiContext& context, pass::Vec2 pointer, const PickLook& look) {
  // A copy, because `upper_case` changes the string in place and the look is const. It has to
  // happen before the run is made, so that the measured and the painted word are the same.
  std::string word = look.doing;
  upper_case(word);
  const pass::TextRun run{word, kWordStyle};
  // Laid out before painting, as the box takes its size from the word and must be filled before
  // the text goes on top.
  const pass::Vec2 size = context.lay_out({&run, 1}, std::nullopt).size;
  const pass::Vec2 corner{pointer.x + kBoxOffset.x, pointer.y + kBoxOffset.y};
  context.rect_fill(kCursorLayer, {corner, {corner.x + size.x + kBoxPadding.x, corner.y + size.y + kBoxPadding.y}},
                    0.0f, look.colour);
  context.text(kCursorLayer, {pointer.x + kTextOffset.x, pointer.y + kTextOffset.y}, {&run, 1}, std::nullopt);
}

}  // namespace

void cursor(const Hover& hover, const CameraState& camera, pass::UiContext& context,
            const std::optional<PickLook>& look) {
  // The three marks don't depend on each other; any of them may be missing.
  if (hover.radial) hover.radial->paint(context, hover.pointer.x, hover.pointer.y);
  if (camera.drag_anchor) crosshair(context, {camera.drag_anchor->x, camera.drag_anchor->y});
  if (look) pick_word(context, {hover.pointer.x, hover.pointer.y}, *look);
}

}  // namespace vey_client::play::ui::frame::steps
