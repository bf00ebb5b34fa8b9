// The in-match corner and the game menu on the recording context: the rate text and its colour,
// the bar's place beside the top bar, F10, the graphics popup and its outside clicks, and the
// second click that leave and quit need within 3 s.
#include "vey-client/src/play/screens/corner.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::screens::corner {
namespace {

using namespace std::chrono_literals;
using Rec = ui::pass::testing::RecordingUiContext;
using ui::pass::Button;
using ui::pass::Premul;
using ui::pass::Vec2;

const Instant kCornerT0 = Instant{} + 2000h;
constexpr Premul kAmber{255, 210, 74, 255};
constexpr Premul kMuted{126, 134, 141, 255};

struct Corner {
  Rec ui{Vec2{1600, 1000}};
  PaintState paint;
  FrameContext frame;
  view::CornerView view;
  ScreenActs acts;
  ui::settings::UiSettings live;
  bool interactable = true;

  Corner() {
    paint.now = kCornerT0;
    frame.now = kCornerT0;
    frame.graphics = graphics::Graphics::High;
    frame.settings = &live;
    view.fps = 60.0f;
  }
  void run() {
    ui.clear();
    show(ui, paint, frame, view, interactable, acts);
  }
  void at(std::chrono::nanoseconds later) {
    paint.now = kCornerT0 + later;
    frame.now = paint.now;
  }
  [[nodiscard]] std::optional<Rec::Text> text(std::string_view shown) const {
    for (const auto& call : ui.calls()) {
      const auto* t = std::get_if<Rec::Text>(&call.call);
      if (t != nullptr && t->runs.back().text == shown) return *t;
    }
    return std::nullopt;
  }
  [[nodiscard]] bool shows(std::string_view shown) const { return text(shown).has_value(); }
  // One frame with a primary click at `where`.
  void click_at(Vec2 where) {
    ui.pointer_at = where;
    ui.clicks[static_cast<std::size_t>(Button::Primary)] = true;
    run();
    ui.clicks = {};
  }
  // Paints a frame, then clicks in a frame of its own at the middle of the text shown as `shown`.
  void click(std::string_view shown) {
    run();
    const auto t = text(shown);
    ASSERT_TRUE(t) << shown;
    click_at({t->at.x + t->galley.size.x / 2, t->at.y + t->galley.size.y / 2});
  }
  [[nodiscard]] Placed placed() {
    Rec measure{ui.screen()};
    return place(measure, view, frame.graphics);
  }
};

TEST(GameMenu, TheRateIsAmberBelowThirtyAndDashedWithoutOne) {
  struct Case {
    std::optional<float> fps;
    std::string_view text;
    Premul colour;
  };
  for (const Case c : {Case{29.9f, "30 FPS", kAmber}, Case{30.0f, "30 FPS", kMuted}, Case{144.4f, "144 FPS", kMuted},
                       Case{std::nullopt, "-- FPS", kMuted}}) {
    Corner k;
    k.view.fps = c.fps;
    k.run();
    const auto rate = k.text(c.text);
    ASSERT_TRUE(rate) << c.text;
    EXPECT_EQ(rate->runs[0].style.colour, c.colour) << c.text;
    EXPECT_EQ(rate->runs[0].style.family, ui::pass::Family::PlexMono400);
    // Left-anchored 12 in from the bar's left edge, centred on it.
    const Placed p = k.placed();
    EXPECT_FLOAT_EQ(rate->at.x, p.bar.min.x + 12);
    EXPECT_FLOAT_EQ(rate->at.y + rate->galley.size.y / 2, p.bar.min.y + 17);
  }
}

TEST(GameMenu, TheBarSitsRightOfTheTopBarUnlessItWouldComeNearTheRightEdge) {
  Corner k;
  const float width = k.placed().bar.max.x - k.placed().bar.min.x;
  // Its own parts: 12, the rate (at least 58), 10, the graphics button, 8, the menu button, 12.
  const Placed alone = k.placed();
  EXPECT_FLOAT_EQ(alone.rate_width, 58);
  EXPECT_FLOAT_EQ(alone.graphics.min.x, alone.bar.min.x + 12 + 58 + 10);
  EXPECT_FLOAT_EQ(alone.menu.min.x, alone.graphics.max.x + 8);
  EXPECT_FLOAT_EQ(alone.menu.max.x + 12, alone.bar.max.x);
  EXPECT_EQ(alone.bar.min, (Vec2{800 + 260, 10}));
  EXPECT_FLOAT_EQ(alone.bar.max.y - alone.bar.min.y, 34);

  // While the side columns lie beside the top strip (the top bar and the 300 after it keep 324
  // from the right edge), the corner keeps 324 from it too: at this width it fits on the right.
  ASSERT_LE(width, 290);
  const float beside = 1600 - 324 - 300;
  k.view.top = Rect{{beside - 300, 12}, {beside, 40}};
  EXPECT_EQ(k.placed().bar.min, (Vec2{beside + 10, 12}));
  // With the columns under the top bar, the corner may come within 10 of the right edge.
  const float fits = 1600 - 10 - width - 10;
  k.view.top = Rect{{fits - 300, 12}, {fits, 40}};
  EXPECT_EQ(k.placed().bar.min, (Vec2{fits + 10, 12}));
  // A point further and it moves to the top bar's left.
  k.view.top = Rect{{fits - 299, 12}, {fits + 1, 40}};
  EXPECT_FLOAT_EQ(k.placed().bar.max.x, fits - 299 - 10);
  EXPECT_FLOAT_EQ(k.placed().bar.min.y, 12);
}

TEST(GameMenu, F10TogglesTheMenuOnlyWhenNothingTypesAndNothingLiesOver) {
  Corner k;
  k.frame.keys.f10 = true;
  k.frame.typing = true;  // the name field of a text box has the keyboard
  k.run();
  EXPECT_FALSE(k.paint.game_menu);
  k.frame.typing = false;
  k.interactable = false;  // an overlay is open
  k.run();
  EXPECT_FALSE(k.paint.game_menu);
  k.interactable = true;
  k.paint.graphics_popup = true;
  k.paint.armed = std::pair{kLeave, kCornerT0};
  k.run();
  EXPECT_TRUE(k.paint.game_menu);
  EXPECT_FALSE(k.paint.graphics_popup);
  EXPECT_FALSE(k.paint.armed);
  EXPECT_TRUE(k.shows("RESUME"));
  k.run();
  EXPECT_FALSE(k.paint.game_menu);
}

TEST(GameMenu, LeaveTakesASecondClickWithinThreeWholeSeconds) {
  {
    Corner k;
    k.paint.game_menu = true;
    k.click("LEAVE MATCH");
    EXPECT_TRUE(k.acts.empty());
    k.at(2900ms);
    k.click("CLICK AGAIN TO LEAVE");
    ASSERT_EQ(k.acts.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<act::Leave>(k.acts[0]));
  }
  {
    Corner k;
    k.paint.game_menu = true;
    k.click("LEAVE MATCH");
    k.at(3s);
    k.run();
    EXPECT_FALSE(k.shows("CLICK AGAIN TO LEAVE"));
    k.click("LEAVE MATCH");
    EXPECT_TRUE(k.acts.empty());
    ASSERT_TRUE(k.paint.armed);
    EXPECT_EQ(k.paint.armed->second, kCornerT0 + 3s);
  }
}

TEST(GameMenu, QuitRearmsFromLeaveAndTheArmedLabelIsDanger) {
  Corner k;
  k.paint.game_menu = true;
  k.click("LEAVE MATCH");
  k.click("QUIT GAME");
  EXPECT_TRUE(k.acts.empty());
  k.run();
  EXPECT_TRUE(k.shows("LEAVE MATCH"));
  ASSERT_TRUE(k.shows("CLICK AGAIN TO QUIT"));
  EXPECT_EQ(k.text("CLICK AGAIN TO QUIT")->runs.back().style.colour, (Premul{255, 90, 74, 255}));
  k.click("CLICK AGAIN TO QUIT");
  ASSERT_EQ(k.acts.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<act::Quit>(k.acts[0]));
}

TEST(GameMenu, ThePopupStaysOnAClickBetweenLevelsAndClosesOnThePicture) {
  Corner k;
  k.click("GRAPHICS HIGH");
  ASSERT_TRUE(k.paint.graphics_popup);
  k.run();
  const auto low = k.text("LOW");
  const auto medium = k.text("MEDIUM");
  ASSERT_TRUE(low && medium);
  // Low's button ends 4 points above Medium's: the gap between them is the popup's.
  const Placed p = k.placed();
  k.click_at({p.graphics.min.x + 80, p.graphics.max.y + 8 + 8 + 22 + 2});
  EXPECT_TRUE(k.paint.graphics_popup);
  EXPECT_TRUE(k.acts.empty());
  k.click_at({200, 600});  // the 3-D picture
  EXPECT_FALSE(k.paint.graphics_popup);
}

TEST(GameMenu, TheLevelInForceIsStillSentAndClosesThePopup) {
  Corner k;
  k.paint.graphics_popup = true;
  k.click("HIGH");
  ASSERT_EQ(k.acts.size(), 1u);
  EXPECT_EQ(std::get<act::SetGraphics>(k.acts[0]).level, graphics::Graphics::High);
  EXPECT_FALSE(k.paint.graphics_popup);
  // Escape closes it as well.
  k.paint.graphics_popup = true;
  k.frame.keys.escape = true;
  k.run();
  EXPECT_FALSE(k.paint.graphics_popup);
}

TEST(GameMenu, TheMenuClosesOnEscapeResumeAndTheGroundButNotOnTheClickThatOpenedIt) {
  Corner k;
  k.click("MENU");
  ASSERT_TRUE(k.paint.game_menu) << "the opening click lies outside the menu";
  k.click_at({100, 900});
  EXPECT_FALSE(k.paint.game_menu);
  k.paint.game_menu = true;
  k.click("RESUME");
  EXPECT_FALSE(k.paint.game_menu);
  k.paint.game_menu = true;
  k.frame.keys.escape = true;
  k.run();
  EXPECT_FALSE(k.paint.game_menu);
  EXPECT_FALSE(k.shows("RESUME")) << "closed before it is painted";
}

TEST(GameMenu, SettingsAndFeedbackOpenTheirOverlaysWithTheMenuKeptOpen) {
  Corner k;
  k.live.names = !k.live.names;
  k.paint.game_menu = true;
  k.click("SETTINGS");
  EXPECT_EQ(k.paint.overlay, Overlay::Settings);
  EXPECT_EQ(k.paint.settings, k.live);
  EXPECT_TRUE(k.paint.game_menu);
  k.interactable = false;  // the overlay now lies over the match: a click outside the menu is its
  k.click_at({100, 900});
  EXPECT_TRUE(k.paint.game_menu);
  k.interactable = true;
  k.paint.overlay.reset();
  k.click("FEEDBACK");
  EXPECT_EQ(k.paint.overlay, Overlay::Feedback);
  EXPECT_TRUE(k.paint.focus_feedback) << "the form's box takes the keyboard";
  EXPECT_TRUE(k.acts.empty()) << "the channel's link is the form's to open";
  EXPECT_TRUE(k.paint.game_menu);
}

}  // namespace
}  // namespace vey_client::play::screens::corner
