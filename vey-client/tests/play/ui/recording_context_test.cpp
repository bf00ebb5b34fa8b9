// The drawing facade's recording stand-in, which tests of painting code read, and the colour
// conversion that every painter call goes through.
#include "vey-client/tests/support/ui/recording_context.hpp"

#include <gtest/gtest.h>

namespace vey_client::play::ui::pass {
namespace {

using testing::RecordingUiContext;

// Each colour is divided by its alpha and scaled to 255, then packed with alpha in the top byte
// and red in the lowest. So 1 at alpha 3 becomes 85, or 0x55, and 200 at alpha 100 would be 510
// and is held at 255. A zero alpha can't be divided by and gives 0.
TEST(UiContext, PremultipliedColoursBecomeStraight) {
  EXPECT_EQ(straight({56, 56, 56, 56}), 0x38FFFFFFu) << "the panel stroke: white at 56";
  EXPECT_EQ(straight({89, 89, 89, 89}), 0x59FFFFFFu);
  EXPECT_EQ(straight({0, 0, 0, 217}), 0xD9000000u) << "black keeps its alpha";
  EXPECT_EQ(straight({255, 128, 0, 255}), 0xFF0080FFu) << "opaque colours stay, red in the low byte";
  EXPECT_EQ(straight({30, 20, 10, 0}), 0u) << "nothing shows through a zero alpha";
  EXPECT_EQ(straight({200, 0, 0, 100}), 0x640000FFu) << "a colour past its alpha is held at 255";
  EXPECT_EQ(straight({1, 0, 0, 3}), 0x03000055u) << "rounded to the nearest byte";
}

TEST(UiContext, TheRecordingKeepsEveryCallInOrderOnItsLayer) {
  RecordingUiContext ui;
  const Layer radial{Order::Foreground, "radial"};
  const Layer labels{Order::Background, "labels"};
  const Vec2 rim[] = {{0, 0}, {10, 0}, {10, 10}};
  ui.circle_fill(radial, {5, 5}, 22, {0, 0, 0, 217});
  ui.fan(labels, {1, 1}, rim, {9, 9, 9, 9});
  ui.circle_stroke(radial, {5, 5}, 22, {1.0f, {89, 89, 89, 89}});
  ui.begin_area("panel", {{0, 0}, {100, 50}});
  ui.end_area();
  ASSERT_EQ(ui.calls().size(), 5u);
  // Picks out one layer's calls in the order made, passing over the fan drawn between the two
  // circles.
  const auto on_radial = ui.on(radial);
  ASSERT_EQ(on_radial.size(), 2u);
  EXPECT_EQ(std::get<RecordingUiContext::CircleFill>(on_radial[0]),
            (RecordingUiContext::CircleFill{{5, 5}, 22, {0, 0, 0, 217}}));
  EXPECT_EQ(std::get<RecordingUiContext::CircleStroke>(on_radial[1]).stroke, (Stroke{1.0f, {89, 89, 89, 89}}));
  EXPECT_EQ(std::get<RecordingUiContext::Fan>(ui.on(labels).at(0)).rim.size(), 3u);
  EXPECT_EQ(std::get<RecordingUiContext::BeginArea>(ui.calls()[3].call).id, "panel");
  // An area call takes no layer, so its record has none and no `on` query would find it.
  EXPECT_FALSE(ui.calls()[3].layer);
}

// A character is half an em wide plus the style's spacing, and a row 1.25 em high. In the second
// text the last row holds × (5 + 1) and "c" (10), so 16 wide, and the larger run makes it 25 high.
// × takes several bytes in UTF-8, so the width must count characters. At a limit of 13 two
// characters (12) fit and a third (18) doesn't.
TEST(UiContext, TheRecordingLaysTextOutWithFixedMetrics) {
  RecordingUiContext ui;
  const TextStyle style{Family::Rajdhani700, 10.0f, {255, 255, 255, 255}, 1.0f};
  const TextRun one[] = {{"abcd", style}};
  EXPECT_EQ(ui.lay_out(one, std::nullopt), (Galley{{24, 12.5f}, 1})) << "4 × (5 + 1) wide, 1.25 em high";
  const TextRun two[] = {{"ab\n×", style}, {"c", {Family::PlexMono400, 20.0f}}};
  EXPECT_EQ(ui.lay_out(two, std::nullopt), (Galley{{16, 12.5f + 25}, 2})) << "a row as high as its largest run; × one character";
  EXPECT_EQ(ui.lay_out(one, 13.0f), (Galley{{12, 25}, 2})) << "wrapped after two characters";
  ui.text({Order::Middle, "words"}, {3, 4}, one, std::nullopt);
  const auto& text = std::get<RecordingUiContext::Text>(ui.calls().at(0).call);
  EXPECT_EQ(text.runs.at(0).text, "abcd");
  EXPECT_EQ(text.galley.size.x, 24);
}

TEST(UiContext, TheRecordingAnswersAsTheTestSetsIt) {
  RecordingUiContext ui;
  EXPECT_FALSE(ui.over_panels({5, 5})) << "no panels kept";
  const Rect panels[] = {{{0, 0}, {10, 10}}};
  ui.keep_panels(panels);
  EXPECT_TRUE(ui.over_panels({10, 10})) << "edges included";
  EXPECT_FALSE(ui.over_panels({10.01f, 10}));
  ui.under.push_back({{20, 20}, {30, 30}});
  EXPECT_TRUE(ui.layer_under({25, 25}));
  EXPECT_FALSE(ui.wants_keyboard());
  ui.capture_keyboard();
  EXPECT_TRUE(ui.wants_keyboard());
  // Index 1 is the secondary button. Single and double clicks are set apart, so one doesn't imply
  // the other.
  ui.clicks[1] = true;
  EXPECT_TRUE(ui.clicked(Button::Secondary));
  EXPECT_FALSE(ui.double_clicked(Button::Secondary));
}

}  // namespace
}  // namespace vey_client::play::ui::pass
