// The lobby and match end screens on the recording context: tiles, the local fleet edit, the
// buttons' refusals, the countdown, the points line, and the end's tables.
#include "vey-client/src/play/screens/paint/end.hpp"
#include "vey-client/src/play/screens/paint/lobby.hpp"

#include <gtest/gtest.h>

#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::screens::paint::lobby_screen_tests {
namespace {

using namespace std::chrono_literals;
using Rec = ui::pass::testing::RecordingUiContext;
using ui::pass::Layer;
using ui::pass::Order;
using ui::pass::Vec2;
using vey_protocol::Team;

// The Lobby fixture starts paint.now here, and a test that needs time to pass sets it to an offset
// from this point, so no wait on a real clock is involved.
const Instant kT0 = Instant{} + 1000h;
constexpr Layer kLobbyLayer{Order::Foreground, "screens lobby"};

// The defaults are tuned to the tests. A ship costs 300 of a budget of 1000, so three fit at 900
// and a fourth would make 1200. Side size is 2.
view::LobbyView base_view(std::size_t classes = 3) {
  view::LobbyView v;
  v.address = "example.net:4000";
  v.side_size = 2;
  v.budget = 1000;
  v.team = Team::Alpha;
  // Alpha holds one of its two places and Bravo both, so Alpha's count reads 1/2 and joining Bravo
  // is refused as full. Changing a row's team breaks those expectations.
  v.rows = {view::LobbyRow{"Vega", 0, false, true, true, false, Team::Alpha},
            view::LobbyRow{"Ash", 0, true, true, false, false, Team::Bravo},
            view::LobbyRow{"Birch", 0, false, false, false, true, Team::Bravo}};
  for (std::size_t i = 0; i < classes; ++i) {
    // Class 0 alone is named Frigate, so a refusal that names the Frigate also proves which tile
    // was clicked.
    v.classes.push_back(view::ClassChoice{i == 0 ? "Frigate" : "Class", std::nullopt, std::nullopt,
                                          ClassId{static_cast<std::uint16_t>(i)}, 300});
  }
  return v;
}

// One lobby frame on a 1600 × 1000 screen, and what it painted.
struct Lobby {
  Rec ui{Vec2{1600, 1000}};
  // Kept from frame to frame, because the local fleet edit and the last refusal live here and must
  // outlast the frame that made them.
  PaintState paint;
  FrameContext frame;
  view::LobbyView view = base_view();
  // Acts pile up over frames: run() doesn't empty them, so a test can read the second click's act
  // at index 1.
  ScreenActs acts;

  Lobby() { paint.now = kT0; }
  void run(bool interactable = true) {
    // Drops the previous frame's recorded calls, so that texts() and button() see the latest frame
    // alone. The pointer and clicks set beforehand survive this, and click() relies on it.
    ui.clear();
    paint::lobby::show(ui, paint, view, frame, interactable, acts);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& call : ui.on(kLobbyLayer)) {
      if (const auto* text = std::get_if<Rec::Text>(&call)) {
        std::string joined;
        // A text painted in several runs is joined into one string, so callers can match it whole.
        for (const auto& run : text->runs) joined += run.text;
        out.push_back(joined);
      }
    }
    return out;
  }
  bool shows(std::string_view text) const {
    const auto all = texts();
    // Matches a whole text, not a part of one: "READY" isn't found in "READY UP", and leading
    // spaces count.
    return std::ranges::find(all, text) != all.end();
  }
  // The rectangle of the nth button labelled `label` (its outline drawn just before the label).
  Rect button(std::string_view label, std::size_t nth = 0) const {
    const auto calls = ui.on(kLobbyLayer);
    std::optional<Rect> outline;
    for (const auto& call : calls) {
      if (const auto* s = std::get_if<Rec::RectStroke>(&call)) outline = s->rect;
      const auto* text = std::get_if<Rec::Text>(&call);
      // Compares the last run alone, so a label with other runs before it still matches. The
      // outline seen most recently is taken as the button's, which holds as long as each button
      // strokes its outline before its label.
      if (text != nullptr && text->runs.back().text == label && outline) {
        // nth counts down over the matches: with nth = 4 the first four are passed over and the
        // fifth is returned.
        if (nth-- == 0) return *outline;
      }
    }
    // This fails the test but doesn't stop it; the caller goes on with a default Rect.
    ADD_FAILURE() << "no button " << label;
    return {};
  }
  // Clicks the button in the next frame.
  void click(std::string_view label, std::size_t nth = 0) {
    const Rect r = button(label, nth);
    ui.pointer_at = Vec2{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    ui.clicks[0] = true;
    run();
    ui.clicks[0] = false;
  }
};

TEST(LobbyScreen, TilesShareTheRowUpTo200WideAndNeverNarrowerThanTheirParts) {
  // 852 points hold four tiles of at least 190 with their gaps: a fifth starts the next row, 124 lower.
  struct Case {
    std::size_t classes;
    float width;
    std::size_t fifth_row;  // the row of the fifth tile
  };
  // Four tiles of 200 and three gaps of 12 take 836 of the 852 points, so they reach full width. A
  // fifth needs at least 5 × 190 + 4 × 12 = 998 and wraps.
  for (const Case c : {Case{3, 200, 0}, Case{4, 200, 0}, Case{9, 200, 1}}) {
    Lobby l;
    l.view = base_view(c.classes);
    l.run();
    const Rect less = l.button("−", 0);
    const Rect next = l.button("−", 1);
    // Equal buttons sit at the same offset in their tiles, so the distance between two
    // neighbouring "−" buttons is one tile and one gap: 200 + 12 = 212.
    EXPECT_FLOAT_EQ(next.min.x - less.min.x, c.width + 12) << c.classes;
    // With fewer than five classes there is no fifth "−", and button() would report a failure.
    if (c.classes < 5) continue;
    const Rect fifth = l.button("−", 4);
    EXPECT_FLOAT_EQ(fifth.min.x, less.min.x) << "the fifth tile starts the second row";
    // A row step of 124 is the tile's height of 112 and a gap of 12.
    EXPECT_FLOAT_EQ(fifth.min.y - less.min.y, 124.0f * static_cast<float>(c.fifth_row));
  }
}

TEST(LobbyScreen, EveryTilesButtonsStayInsideItsTileAndOneClickMakesOneEdit) {
  for (const std::size_t n : {std::size_t{3}, std::size_t{9}, std::size_t{12}, std::size_t{16}}) {
    SCOPED_TRACE(n);
    Lobby l;
    l.view = base_view(n);
    l.view.budget = 60000;
    l.view.picks = {{ClassId{1}, 1}};  // the next tile's "−" could act
    l.run();
    // The tiles are the outlines 112 high; the fleet buttons are 28 high.
    std::vector<Rect> tiles;
    std::vector<Rect> buttons;
    for (const auto& call : l.ui.on(kLobbyLayer)) {
      const auto* stroke = std::get_if<Rec::RectStroke>(&call);
      if (stroke == nullptr) continue;
      const float h = stroke->rect.max.y - stroke->rect.min.y;
      if (h == 112.0f) tiles.push_back(stroke->rect);
      if (h == 28.0f) buttons.push_back(stroke->rect);
    }
    // These two counts are asserted, not just expected, because the loop below indexes tiles by i
    // / 2 and would run past the end if a tile were missing.
    ASSERT_EQ(tiles.size(), n);
    ASSERT_EQ(buttons.size(), 2 * n);
    // Tiles wrap to further rows: no two buttons touch, wherever their tiles lie.
    const auto apart = [](const Rect& a, const Rect& b) {
      return a.max.x < b.min.x || b.max.x < a.min.x || a.max.y < b.min.y || b.max.y < a.min.y;
    };
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      // Buttons are painted tile by tile, two to a tile: buttons 4 and 5 belong to tile 2.
      const Rect& tile = tiles[i / 2];
      EXPECT_TRUE(tile.min.x < buttons[i].min.x && buttons[i].max.x < tile.max.x) << "button " << i;
      EXPECT_TRUE(tile.min.y < buttons[i].min.y && buttons[i].max.y < tile.max.y) << "button " << i;
      for (std::size_t j = i + 1; j < buttons.size(); ++j) {
        EXPECT_TRUE(apart(buttons[i], buttons[j])) << "buttons " << i << " and " << j;
      }
    }
    // A click on the first tile's "+" at its edge nearest the next tile.
    const Rect plus = l.button("+", 0);
    // The exact right edge is the worst case: if hit areas reached over into the next tile, this
    // one click would also press that tile's "−".
    l.ui.pointer_at = Vec2{plus.max.x, (plus.min.y + plus.max.y) / 2};
    l.ui.clicks[0] = true;
    l.run();
    ASSERT_EQ(l.acts.size(), 1u);
    // The act carries the whole fleet, not the change. Class 0 gains one and class 1 keeps its
    // one; a stray "−" would have removed it or added a second act.
    EXPECT_EQ(std::get<act::SetFleet>(l.acts[0]).picks, (FleetPicks{{ClassId{0}, 1}, {ClassId{1}, 1}}));
  }
}

TEST(LobbyScreen, PlusEditsLocallyAndTheEditWinsForOneAndAHalfSeconds) {
  Lobby l;
  l.run();
  l.click("+");
  ASSERT_EQ(l.acts.size(), 1u);
  EXPECT_EQ(std::get<act::SetFleet>(l.acts[0]).picks, (FleetPicks{{ClassId{0}, 1}}));
  l.paint.now = kT0 + 1499ms;  // the server's older echo still shows none
  // The view's picks are still empty, so a count of 2 can come only from the local edit, still in
  // force after 1499 ms.
  l.click("+");
  EXPECT_EQ(std::get<act::SetFleet>(l.acts[1]).picks, (FleetPicks{{ClassId{0}, 2}}));
  // This is exactly 1500 ms after the second click, and the edit has already lapsed: the limit
  // itself no longer counts as within it.
  l.paint.now = kT0 + 1499ms + 1500ms;
  l.run();
  EXPECT_TRUE(l.shows("0 / 1000 POINTS")) << "the server's picks again";
  // With the server's empty picks back in force there is nothing to remove, so the click leaves a
  // refusal and the act count stays at 2.
  l.click("−");
  EXPECT_EQ(l.acts.size(), 2u);
  ASSERT_TRUE(l.paint.refusal.has_value());
  EXPECT_EQ(l.paint.refusal->text, "No Frigate to take away");
}

TEST(LobbyScreen, TheBudgetRefusesPlusAndSixteenServerClassesShowTheirTrueSum) {
  Lobby l;
  l.view.picks = {{ClassId{0}, 3}};
  l.run();
  EXPECT_TRUE(l.shows("900 / 1000 POINTS"));
  l.click("+");
  EXPECT_TRUE(l.acts.empty());
  EXPECT_EQ(l.paint.refusal->text, "That's over the 1000-point budget");

  Lobby big;
  big.view = base_view(16);
  big.view.budget = 65535;
  for (auto& tile : big.view.classes) tile.price = 65535;
  // The sum is 16 × 65535 × 65535 = 68717379600, which doesn't fit in 32 bits, so the total needs
  // a wider type than the prices and counts.
  for (std::uint16_t c = 0; c < 16; ++c) big.view.picks[ClassId{c}] = 65535;
  big.run();
  EXPECT_TRUE(big.shows("68717379600 / 65535 POINTS"));
  big.click("+");
  EXPECT_TRUE(big.acts.empty()) << "a wrapped sum would have let this through";

  Lobby held;
  // At price 0 the budget can't refuse, which leaves the count's own limit to be tested: "+" at
  // 65535 must stay there, where a 16-bit increment would wrap to 0.
  held.view.classes[0].price = 0;
  held.view.picks = {{ClassId{0}, 65535}};
  held.run();
  held.click("+");
  ASSERT_EQ(held.acts.size(), 1u);
  EXPECT_EQ(std::get<act::SetFleet>(held.acts[0]).picks.at(ClassId{0}), 65535);
}

TEST(LobbyScreen, ReadyRefusesInItsOrderAndTheKeyRPressesIt) {
  struct Case {
    bool preparing;
    bool ready;
    std::optional<Team> team;
    FleetPicks picks;
    // Empty means that the press goes through and makes a Ready act.
    std::optional<std::string> refusal;
  };
  // The first case has a side, a ship and ready already set, so it shows that the graphics check
  // comes even before un-readying. The second shows that un-readying skips the checks for side and
  // fleet.
  const Case cases[] = {
      {true, true, Team::Alpha, {{ClassId{0}, 1}}, "The battle's graphics are still being prepared"},
      {false, true, std::nullopt, {}, std::nullopt},  // a ready player may always un-ready
      {false, false, std::nullopt, {{ClassId{0}, 1}}, "Pick a side first"},
      {false, false, Team::Alpha, {}, "Pick at least one ship"},
      {false, false, Team::Alpha, {{ClassId{0}, 1}}, std::nullopt},
  };
  for (const Case& c : cases) {
    Lobby l;
    l.view.preparing = c.preparing;
    l.view.ready = c.ready;
    l.view.team = c.team;
    l.view.picks = c.picks;
    l.frame.keys.r = true;
    l.run();
    EXPECT_EQ(l.shows("Preparing the battle's graphics..."), c.preparing);
    if (c.refusal) {
      EXPECT_TRUE(l.acts.empty());
      ASSERT_TRUE(l.paint.refusal.has_value());
      EXPECT_EQ(l.paint.refusal->text, *c.refusal);
    } else {
      ASSERT_EQ(l.acts.size(), 1u);
      // The act holds the state asked for, the opposite of the current one, so the same key
      // readies and un-readies.
      EXPECT_EQ(std::get<act::Ready>(l.acts[0]).ready, !c.ready);
    }
  }
  Lobby typing;
  typing.view.picks = {{ClassId{0}, 1}};
  typing.frame.keys.r = true;
  typing.frame.typing = true;
  typing.run();
  EXPECT_TRUE(typing.acts.empty()) << "R typed into a field is no press";
}

TEST(LobbyScreen, SidesShowYourSideOrAJoinThatRefusesWhenFull) {
  Lobby l;
  l.run();
  EXPECT_TRUE(l.shows("YOUR SIDE"));
  EXPECT_TRUE(l.shows("   1/2"));
  EXPECT_TRUE(l.shows("dropped"));
  EXPECT_TRUE(l.shows("READY"));
  l.click("JOIN BRAVO");
  EXPECT_TRUE(l.acts.empty());
  EXPECT_EQ(l.paint.refusal->text, "That side is full");
  l.view.team.reset();
  // Alpha's join button exists only once the player has no side, so the frame must be painted
  // again before click() can find it.
  l.run();
  l.click("JOIN ALPHA");
  ASSERT_EQ(l.acts.size(), 1u);
  EXPECT_EQ(std::get<act::JoinSide>(l.acts[0]).team, Team::Alpha);
}

TEST(LobbyScreen, TheOwnStartRefusesEveryChangeAndCountsDown) {
  Lobby l;
  // Without a side, JOIN ALPHA is painted and would succeed, as Alpha has a free place; the start
  // is what refuses it.
  l.view.team.reset();
  l.view.clock = view::lobby_clock::StartsIn{3};
  l.run();
  EXPECT_TRUE(l.shows("MATCH STARTS IN 3"));
  EXPECT_FALSE(l.shows("READY UP"));
  // No ships are picked, so "−" would otherwise say that there is no Frigate to take away. Getting
  // the start's text instead shows that this check comes first.
  for (const char* label : {"JOIN ALPHA", "−", "+"}) {
    l.click(label);
    EXPECT_TRUE(l.acts.empty()) << label;
    EXPECT_EQ(l.paint.refusal->text, "The match is starting") << label;
  }
}

TEST(LobbyScreen, TheBandShowsTheOthersMatchClock) {
  Lobby l;
  // 125 seconds are 2 × 60 + 5, shown as 2:05 with the seconds padded to two digits. A clock
  // without a value shows dashes.
  l.view.clock = view::lobby_clock::MatchOn{125};
  l.run();
  EXPECT_TRUE(l.shows("   2:05"));
  l.view.clock = view::lobby_clock::MatchOn{std::nullopt};
  l.run();
  EXPECT_TRUE(l.shows("   --:--"));
  l.click("✕ LEAVE");
  ASSERT_EQ(l.acts.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<act::Leave>(l.acts[0]));
}

TEST(EndScreen, TablesGroupDamageAndAnEmptyTableIs78High) {
  EXPECT_EQ(paint::end::grouped(1234567), "1,234,567");
  EXPECT_EQ(paint::end::grouped(999), "999");
  EXPECT_EQ(paint::end::grouped(1000), "1,000");
  EXPECT_EQ(paint::end::grouped(0), "0");
  Rec ui{Vec2{1600, 1000}};
  // The returned rectangle starts at the given corner: 10 + 520 = 530 across and 20 + 78 = 98
  // down.
  EXPECT_EQ(paint::end::table(ui, Team::Alpha, {}, {10, 20}), (Rect{{10, 20}, {530, 98}}));
  const std::vector<view::ScoreRow> rows{{"Vega", 1234567, 2, 1, 0, true}};
  // One row makes the table 102 high, from 20 to 122, which is 24 more than an empty one.
  EXPECT_EQ(paint::end::table(ui, Team::Bravo, rows, {10, 20}).max.y, 122.0f);

  PaintState paint;
  ScreenActs acts;
  view::EndView view{"VICTORY", "Team Alpha wins: it destroyed team Bravo's station",
                     {std::pair{Team::Alpha, rows}, std::pair{Team::Bravo, std::vector<view::ScoreRow>{}}}, 20};
  // Drops what the two direct table() calls recorded, so the texts found below come from show()
  // alone.
  ui.clear();
  paint::end::show(ui, paint, view, true, acts);
  std::vector<std::string> texts;
  for (const auto& call : ui.on(Layer{Order::Foreground, "screens end"})) {
    if (const auto* text = std::get_if<Rec::Text>(&call)) texts.push_back(std::string(text->runs.back().text));
  }
  for (const char* want : {"VICTORY", "Back to the lobby in 20 s", "1,234,567", "DAMAGE", "Vega"}) {
    EXPECT_NE(std::ranges::find(texts, want), texts.end()) << want;
  }
}

}  // namespace
}  // namespace vey_client::play::screens::paint::lobby_screen_tests
