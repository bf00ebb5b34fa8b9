// The screens' kit on the recording context: the frame window and its rate, the button's acting,
// refusing, shaking and tip, the hint before the label, anchors, and clicks outside a rectangle.
#include "vey-client/src/play/screens/kit.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "vey-client/src/play/screens/screens.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::screens::kit {
namespace {

using namespace std::chrono_literals;
using Rec = ui::pass::testing::RecordingUiContext;

// The tests set the time by hand from here. Being far from the zero instant leaves room for
// earlier times, such as a refusal 29 ms before.
const Instant kT0 = Instant{} + 1000h;
constexpr Layer kLayer{Order::Foreground, "screens test"};

// The rate is the number of intervals over the time from the oldest kept frame to the newest, so
// it needs two frames at different instants. Frames more than 1 s older than the newest are
// dropped as a new one is recorded.
TEST(ScreensKit, TheFrameWindowKeepsOneSecondAndItsRate) {
  FrameWindow window;
  EXPECT_EQ(window.fps(), std::nullopt);
  window.record(kT0);
  EXPECT_EQ(window.fps(), std::nullopt);  // one frame has no span
  window.record(kT0);
  EXPECT_EQ(window.fps(), std::nullopt);  // two frames at one instant neither
  for (int i = 1; i <= 60; ++i) window.record(kT0 + i * 1s / 60);
  ASSERT_TRUE(window.fps().has_value());
  EXPECT_EQ(window.size(), 62u);  // the first frame exactly 1 s old stays
  // The 62 frames bound 61 intervals over exactly 1 s, hence 61 and not 62.
  EXPECT_NEAR(*window.fps(), 61.0f, 1e-3f);

  FrameWindow edge;
  edge.record(kT0);
  edge.record(kT0 + 1s);
  EXPECT_EQ(edge.size(), 2u);
  edge.record(kT0 + 1s + 1ns);  // the first is now 1.000000001 s old
  EXPECT_EQ(edge.size(), 2u);
  // The two frames left lie 1 ns apart, a rate of 1e9. Neighbouring floats of that size are 64
  // apart, so the tolerance has to be wide.
  EXPECT_NEAR(*edge.fps(), 1.0f / 1e-9f, 1e3f);
}

TEST(ScreensKit, AButtonActsOnAClickOrItsKeyAndARefusalShakesAndTips) {
  Rec ui;
  PaintState paint;
  paint.now = kT0;
  const ButtonSpec spec{widget_id("screens play"), "play", Rect{{100, 100}, {300, 140}}, "ENTER", 15, ButtonStyle::Plain};
  // After the layer and the spec come the reason to refuse, whether the key was pressed, and
  // whether the button takes clicks. With no click and no key nothing happens.
  EXPECT_FALSE(button(paint, ui, kLayer, spec, std::nullopt, false, true));
  ui.pointer_at = Vec2{300, 140};  // the edge is on the button
  EXPECT_FALSE(button(paint, ui, kLayer, spec, std::nullopt, false, true));
  EXPECT_TRUE(ui.hand);
  ui.clicks[0] = true;
  EXPECT_TRUE(button(paint, ui, kLayer, spec, std::nullopt, false, true));
  EXPECT_FALSE(button(paint, ui, kLayer, spec, std::nullopt, false, false)) << "not under an overlay";
  ui.clicks[0] = false;
  EXPECT_TRUE(button(paint, ui, kLayer, spec, std::nullopt, true, false));  // the key acts anyway

  // A reason together with a press turns the action into a refusal: the call returns false, and
  // the text, the button's rectangle and the time are kept in the paint state for the shake and
  // the tip.
  EXPECT_FALSE(button(paint, ui, kLayer, spec, "Type a name", true, true));
  ASSERT_TRUE(paint.refusal.has_value());
  EXPECT_EQ(paint.refusal->text, "Type a name");
  EXPECT_EQ(paint.refusal->rect, spec.rect);
  EXPECT_EQ(paint.refusal->at, kT0);
  // A refusal offered while the button does not act is dropped.
  paint.now = kT0 + 100ms;
  EXPECT_FALSE(button(paint, ui, kLayer, spec, "Something else", false, true));
  EXPECT_EQ(paint.refusal->text, "Type a name");

  struct Case {
    std::chrono::nanoseconds t;
    std::optional<float> dx;
  };
  // Three full sine swings over 350 ms, with a reach that shrinks evenly from 4 points to 0. At 29
  // ms the sine is almost 1, so the offset is about 4 × (1 - 0.029 / 0.35) = 3.67.
  const auto expected = [](double t) { return static_cast<float>(std::sin(6 * M_PI * t / 0.35) * 4 * (1 - t / 0.35)); };
  // The end is exclusive: 349 ms still gives an offset, 350 ms gives none.
  const Case cases[] = {{0ns, 0.0f}, {29ms, expected(0.029)}, {100ms, expected(0.1)}, {349ms, expected(0.349)},
                        {350ms, std::nullopt}, {1s, std::nullopt}};
  for (const Case& c : cases) {
    paint.now = kT0 + c.t;
    const auto dx = shake(paint, spec.id);
    ASSERT_EQ(dx.has_value(), c.dx.has_value());
    if (dx) {
      EXPECT_NEAR(*dx, *c.dx, 1e-4f);
    }
  }
  // The refusal carries the id of its button, so another button stays still.
  EXPECT_EQ(shake(paint, widget_id("screens cancel")), std::nullopt);
  // A second refusal restarts the shake.
  paint.now = kT0 + 300ms;
  EXPECT_FALSE(button(paint, ui, kLayer, spec, "Type a name", true, true));
  // The first refusal's shake would have ended at 350 ms. An offset at 400 ms can only come from
  // the second one, now 100 ms old.
  paint.now = kT0 + 400ms;
  EXPECT_TRUE(shake(paint, spec.id).has_value());

  // The tip outlasts the shake: it is due until just before 2 s after the refusal, counted from
  // the latest one.
  paint.now = paint.refusal->at + 1990ms;
  EXPECT_TRUE(tip_due(paint));
  paint.now = paint.refusal->at + 2s;
  EXPECT_FALSE(tip_due(paint));
}

TEST(ScreensKit, OneClickActsOnTheFirstOfTwoButtonsUnderThePointerOnly) {
  Rec ui;
  PaintState paint;
  paint.now = kT0;
  const ButtonSpec first{widget_id("screens first"), "first", Rect{{100, 100}, {200, 140}}, std::nullopt, 15,
                         ButtonStyle::Plain};
  const ButtonSpec second{widget_id("screens second"), "second", Rect{{200, 100}, {300, 140}}, std::nullopt, 15,
                          ButtonStyle::Plain};
  // Edges count as inside, so x = 200 lies on both buttons and the order of the calls decides.
  ui.pointer_at = Vec2{200, 120};  // on the edge both share
  ui.clicks[0] = true;
  // Acting marks the click as taken for this frame. Later buttons no longer see it, while the
  // plain question whether there was a click still answers yes.
  EXPECT_TRUE(button(paint, ui, kLayer, first, std::nullopt, false, true));
  EXPECT_FALSE(button(paint, ui, kLayer, second, std::nullopt, false, true)) << "the click was the first's";
  EXPECT_TRUE(ui.clicked(ui::pass::Button::Primary)) << "a click outside a popup still closes it";
  EXPECT_TRUE(button(paint, ui, kLayer, second, std::nullopt, true, true)) << "its key still acts";
  // The click flag itself stays set; clearing starts a new frame, in which that click is free to
  // be taken again.
  ui.clear();  // the next frame's click
  EXPECT_TRUE(button(paint, ui, kLayer, second, std::nullopt, false, true));
}

TEST(ScreensKit, ShakingOutlinesInRedAndMovesOnlyTheDrawing) {
  Rec ui;
  PaintState paint;
  paint.now = kT0;
  const ButtonSpec spec{widget_id("screens play"), "play", Rect{{100, 100}, {300, 140}}, std::nullopt, 15, ButtonStyle::Lit};
  // Put in by hand at 29 ms old, near the first peak of the shake, so the drawing is clearly moved
  // to the right, by about 3.67 points.
  paint.refusal = Refusal{"no", kT0 - 29ms, spec.id, spec.rect};
  (void)button(paint, ui, kLayer, spec, std::nullopt, false, true);
  const auto calls = ui.on(kLayer);
  // The fill is painted before the outline, and the checks rely on that order. A shaking button
  // loses its lit fill as well.
  const auto& fill = std::get<Rec::RectFill>(calls.at(0));
  const auto& stroke = std::get<Rec::RectStroke>(calls.at(1));
  EXPECT_EQ(fill.colour, palette::kUnlit);
  EXPECT_EQ(stroke.stroke.colour, palette::kAlarm);
  EXPECT_NEAR(stroke.rect.min.x - 100, *shake(paint, spec.id), 1e-5f);
  EXPECT_GT(stroke.rect.min.x, 100.0f);
}

TEST(ScreensKit, TheLabelStartsSevenPointsAfterTheHintAndIsUpperCased) {
  Rec ui;
  ButtonJob job;
  // The hint is set smaller than the label: 13 beside a label of 15, and 10 beside one of 11
  // further down.
  button_job(job, "ENTER", "try again", palette::kText, 15);
  ASSERT_TRUE(job.hint.has_value());
  EXPECT_EQ(job.hint->style.size, 13.0f);
  EXPECT_EQ(job.label.text, "TRY AGAIN");
  EXPECT_FLOAT_EQ(job.label.style.spacing, 1.2f);
  job.paint_centred(ui, kLayer, {500, 300});
  const auto calls = ui.on(kLayer);
  const auto& hint = std::get<Rec::Text>(calls.at(0));
  const auto& label = std::get<Rec::Text>(calls.at(1));
  EXPECT_FLOAT_EQ(label.at.x - (hint.at.x + hint.galley.size.x), 7.0f);
  // Centred as one box: the hint's left and the label's right are equally far from the centre.
  EXPECT_NEAR(500 - hint.at.x, label.at.x + label.galley.size.x - 500, 1e-3f);

  ButtonJob small;
  button_job(small, "R", "ready", palette::kText, 11);
  EXPECT_EQ(small.hint->style.size, 10.0f);
  ButtonJob bare;
  button_job(bare, std::nullopt, "quit", palette::kText, 12);
  EXPECT_FALSE(bare.hint.has_value());
  // The width function and the job must agree, or a button laid out with the one would not fit the
  // text painted by the other.
  EXPECT_FLOAT_EQ(button_width(ui, std::nullopt, "quit", 12), bare.size(ui).x);
}

TEST(ScreensKit, AnchorsPlaceTheBoxAndGroundClicksKeepTheEdgeInside) {
  Rec ui;
  const Rect centred = Pen::on_screen(ui, kLayer).say(Anchor::kBottom, "abcd", {Family::Rajdhani500, 10}, palette::kText, {100, 50});
  EXPECT_EQ(centred, (Rect{{90, 37.5f}, {110, 50}}));
  // Anchored at the middle of its right side: 10 wide, so x 90 to 100, and 6.25 above and below y
  // 50.
  const Rect right = Pen::on_screen(ui, kLayer).say(Anchor::kRight, "ab", {Family::Rajdhani500, 10}, palette::kText, {100, 50});
  EXPECT_EQ(right, (Rect{{90, 43.75f}, {100, 56.25f}}));
  const Rect empty = Pen::on_screen(ui, kLayer).say(Anchor::kTopLeft, "", {Family::Rajdhani500, 10}, palette::kText, {0, 0});
  EXPECT_EQ(empty.min, (Vec2{0, 0}));
  EXPECT_EQ(ui.on(kLayer).size(), 2u) << "an empty text paints nothing";

  const Rect area{{0, 0}, {1000, 800}};
  const Rect panel{{100, 100}, {300, 300}};
  struct Case {
    std::optional<Vec2> at;
    bool clicked;
    bool outside;
  };
  // A ground click needs a click, a known pointer, a place inside the area and one outside the
  // panel. The corner (300, 300) still belongs to the panel, and x = 1001 lies past the area.
  const Case cases[] = {{Vec2{50, 50}, true, true},   {Vec2{300, 300}, true, false}, {Vec2{200, 200}, true, false},
                        {Vec2{50, 50}, false, false}, {std::nullopt, true, false},   {Vec2{1001, 50}, true, false}};
  for (const Case& c : cases) {
    ui.pointer_at = c.at;
    ui.clicks[0] = c.clicked;
    EXPECT_EQ(ground_clicked(ui, area, panel), c.outside);
  }
}

TEST(ScreensKit, TheTipSitsCentredSixPointsUnderTheButton) {
  Rec ui;
  Pen::on_screen(ui, ui::kRefusalTipLayer).tip_under(Rect{{100, 100}, {300, 140}}, "Type a name");
  const auto calls = ui.on(ui::kRefusalTipLayer);
  const auto& fill = std::get<Rec::RectFill>(calls.at(0));
  const float w = 11 * 6.5f + 12;  // 11 characters of 0.5 × 13, and 12
  // Worked out, the width is 83.5, so the tip spans x 158.25 to 241.75 around the button's middle
  // at 200. It starts 6 under the bottom edge at 140 and is 16.25 of text plus 12 of padding high.
  EXPECT_EQ(fill.rect, (Rect{{200 - w / 2, 146}, {200 + w / 2, 146 + 13 * 1.25f + 12}}));
  EXPECT_EQ(fill.colour, palette::kTipFill);
  EXPECT_EQ(std::get<Rec::RectStroke>(calls.at(1)).stroke.colour, palette::kAlarm);
  EXPECT_EQ(std::get<Rec::Text>(calls.at(2)).at, (Vec2{200 - w / 2 + 6, 152}));
}

TEST(ScreensKit, OpeningAnOverlayCopiesTheLiveSettingsAndEndsTheCapture) {
  PaintState paint;
  paint.capture = Capture{3, 0};
  ui::settings::UiSettings live;
  // One setting is flipped so that the copy can be told from the defaults, which the second call
  // passes to show that they are not taken over.
  live.names = !live.names;
  paint.open(Overlay::Settings, live);
  EXPECT_EQ(paint.overlay, Overlay::Settings);
  EXPECT_EQ(paint.settings, live);
  EXPECT_FALSE(paint.capture.active());
  EXPECT_FALSE(paint.focus_feedback);
  paint.open(Overlay::Feedback, ui::settings::UiSettings{});
  EXPECT_TRUE(paint.focus_feedback);
  EXPECT_EQ(paint.settings, live) << "only the settings overlay takes a copy";
}

}  // namespace
}  // namespace vey_client::play::screens::kit
