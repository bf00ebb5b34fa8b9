// Every screen laid out at the window sizes players use and at the least window: no panel, bar or
// sheet over another, every text inside its panel, nothing outside the window.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "vey-client/src/play/screens/corner.hpp"
#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/screens/overlays/show.hpp"
#include "vey-client/src/play/screens/paint/end.hpp"
#include "vey-client/src/play/screens/paint/lobby.hpp"
#include "vey-client/src/play/screens/paint/menu.hpp"
#include "vey-client/src/play/ui/frame/ui_out.hpp"
#include "vey-client/src/play/window_mode/window_mode.hpp"
#include "vey-client/tests/support/ui/layout_faults.hpp"
#include "vey-client/tests/support/ui/ui_rig.hpp"

namespace vey_client::play::layout_tests {
namespace {

using namespace std::chrono_literals;
using ui::pass::Vec2;
using ui::pass::testing::layout_faults;
using ui::pass::testing::RecordingUiContext;
namespace view = screens::view;
namespace proto = vey_protocol;
using screens::ClassId;
using screens::Instant;

// A fixed instant, given both to the frame context and to each PaintState, so that the two agree
// on the time and a layout does not depend on when the test runs.
const Instant kNow = Instant{} + 1000h;

// The picture's labels keep off the panels by rules of their own; the pointer goes anywhere.
const std::vector<std::string_view> kPictureLayers = {"labels", "cursor"};

// The context holds a pointer to `settings`, not a copy, so the object passed in must outlive
// every use of the context. The callers pass a local or the rig's own settings, which live until
// the painting is done.
screens::FrameContext frame_context(const ui::settings::UiSettings& settings) {
  return screens::FrameContext{.now = kNow, .settings = &settings};
}

// `classes` may be at most 9, the number of names in `kinds`; a larger count would read past the
// end of that array. The clock is left as it is, and `lobby` below sets it.
view::LobbyView lobby_view(std::size_t classes) {
  view::LobbyView v;
  v.address = "play.example.net:4000";
  v.side_size = 8;
  v.budget = 1000;
  v.team = proto::Team::Alpha;
  v.last_match = std::pair{std::string("VICTORY"), std::string("Team Alpha wins: it destroyed team Bravo's station")};
  const char* names[] = {"Vega", "Ash", "Birch", "Cedar", "Dune", "Ember", "Fjord", "Gale", "Heron", "Iris"};
  // The teams alternate, so each gets five of the ten rows. The flags vary on purpose: only row 4
  // has the second one false, only row 0 has the third set and only row 9 the last.
  for (std::size_t i = 0; i < 10; ++i) {
    v.rows.push_back(view::LobbyRow{names[i], std::uint16_t(100 * i), i % 3 == 0, i != 4, i == 0, i == 9,
                                    i % 2 == 0 ? proto::Team::Alpha : proto::Team::Bravo});
  }
  const char* kinds[] = {"Frigate", "Corvette", "Destroyer", "Scout", "Cruiser", "Tender", "Lancer", "Warden", "Carrier"};
  for (std::size_t i = 0; i < classes; ++i) {
    v.classes.push_back(view::ClassChoice{kinds[i], std::nullopt, 120.0f, ClassId{std::uint16_t(i)}, 300});
    // The pick uses the same id as the class pushed above, so no class is without one.
    v.picks[ClassId{std::uint16_t(i)}] = 1;
  }
  return v;
}

view::EndView end_view() {
  view::EndView v;
  v.title = "VICTORY";
  v.reason = "Team Alpha wins: its station kept more of its hull when the time ran out";
  // Both tables are emptied first, so that each holds exactly the eight rows pushed below whatever
  // a new EndView starts with.
  for (auto& [team, rows] : v.tables) rows.clear();
  v.tables[0].first = proto::Team::Alpha;
  v.tables[1].first = proto::Team::Bravo;
  for (std::size_t i = 0; i < 8; ++i) {
    v.tables[0].second.push_back(view::ScoreRow{fmt::format("Alpha pilot {}", i), 123456, 12, 3, 4, i == 0});
    v.tables[1].second.push_back(view::ScoreRow{fmt::format("Bravo pilot {}", i), 98765, 9, 2, 5, false});
  }
  v.back_in = 17;
  return v;
}

// The in-match frame over the weapons match with much on it: a ship selected, locks made and
// being made, orders standing, and the corner beside the top bar.
struct BusyMatch {
  explicit BusyMatch(Vec2 size) : context(size) {
    rig.select(1);
    rig.stands(1, 10, 11);
    rig.stands(4, 10, std::nullopt, 1);
    rig.lock(1, 10, 20);
    rig.lock(1, 11, 20, 40);
    rig.lock(4, 20, 20);
    rig.magazine(1, 6);
  }
  // Runs one frame of the match UI and then paints the corner into the same recording, so that the
  // corner is checked against the match's panels too.
  void frame(screens::PaintState& paint) {
    ui::FrameIn in = rig.in();
    // The input takes its size from the recorder, so that the UI lays itself out for the same
    // window the faults are later measured against.
    in.size = {context.screen().x, context.screen().y};
    static_cast<void>(rig.ui.frame(context, in));
    view::CornerView corner{60.0f, std::nullopt};
    // This has to follow the UI's frame, since the corner is placed by the top bar's rectangle.
    // With no panel called "top", `corner.top` keeps its initial value.
    for (const auto& panel : rig.ui.panels().rows) {
      if (panel.name == "top") corner.top = panel.rect;
    }
    screens::ScreenActs acts;
    screens::corner::show(context, paint, frame_context(rig.settings), corner, !paint.overlay, acts);
  }

  ui::testing::UiRig rig{ui::testing::weapons_match()};
  RecordingUiContext context;
};

// A name for the failure message and a function that paints the screen at a given size. Each call
// builds its state anew, so no size or screen inherits anything from the one before.
struct Screen {
  std::string name;
  std::function<RecordingUiContext(Vec2)> paint;
};

RecordingUiContext menu(Vec2 size, std::optional<screens::Overlay> overlay = std::nullopt) {
  RecordingUiContext ui(size);
  ui::settings::UiSettings settings;
  screens::PaintState paint;
  paint.now = kNow;
  // The overlay is opened before anything is painted, because the menu below is told through
  // `!paint.overlay` whether one is open.
  if (overlay) paint.open(*overlay, settings);
  screens::ScreenActs acts;
  const view::MenuView v{"play.example.net:4000", std::nullopt, view::note::KeptFailing{}, true};
  // The menu comes first and the overlays after it, so the recording holds them in the order in
  // which they are stacked.
  screens::paint::menu(ui, paint, frame_context(settings), v, !paint.overlay, acts);
  screens::overlays::show(ui, paint, frame_context(settings), acts);
  return ui;
}

// Paints the lobby alone, inside a veil and an area opened here. The default clock is a running
// countdown; a caller can pass another state, and `scrolled` paints the lobby as if the player had
// already moved down by that much.
RecordingUiContext lobby(Vec2 size, std::size_t classes, const view::LobbyClock& clock = view::lobby_clock::StartsIn{12},
                         float scrolled = 0) {
  RecordingUiContext ui(size);
  ui.scrolled = scrolled;
  ui::settings::UiSettings settings;
  screens::PaintState paint;
  paint.now = kNow;
  screens::ScreenActs acts;
  view::LobbyView v = lobby_view(classes);
  v.clock = clock;
  screens::kit::veil(ui, ui::palette::faded(ui::palette::kBlack, 70));
  ui.begin_area("screens lobby", screens::kit::content(ui));
  screens::paint::lobby::show(ui, paint, v, frame_context(settings), true, acts);
  ui.end_area();
  return ui;
}

// The steps are the same as for the lobby: veil, area, contents. The area is closed before the
// recording is returned, so that each begin has its end.
RecordingUiContext end(Vec2 size) {
  RecordingUiContext ui(size);
  screens::PaintState paint;
  paint.now = kNow;
  screens::ScreenActs acts;
  screens::kit::veil(ui, ui::palette::faded(ui::palette::kBlack, 80));
  ui.begin_area("screens end", screens::kit::content(ui));
  screens::paint::end::show(ui, paint, end_view(), true, acts);
  ui.end_area();
  return ui;
}

// Both switches are set before the first of the two frames, so the sheet or the game menu is
// already there when the second one is laid out.
RecordingUiContext match(Vec2 size, bool controls, bool game_menu) {
  BusyMatch m(size);
  m.rig.ui.notices.controls_shown = controls;
  screens::PaintState paint;
  paint.now = kNow;
  paint.game_menu = game_menu;
  m.frame(paint);
  // The second frame sees the first's panels, as a running match does.
  m.context.clear();
  // Only this frame is left in the recording. Without the clearing in between, the first frame's
  // panels would be checked together with the second's, which lie in the same places.
  m.frame(paint);
  // The recording is a member of the local `m`, and a returned member is not moved by itself;
  // without std::move it would be copied.
  return std::move(m.context);
}

// The list is built once, on the first call, and returned by reference. It holds functions rather
// than recordings, since each screen has to be painted again for each size.
const std::vector<Screen>& all_screens() {
  static const std::vector<Screen> screens = {
      {"menu", [](Vec2 s) { return menu(s); }},
      {"lobby with 1 class", [](Vec2 s) { return lobby(s, 1); }},
      {"lobby with 9 classes", [](Vec2 s) { return lobby(s, 9); }},
      {"busy match", [](Vec2 s) { return match(s, false, false); }},
      {"controls sheet", [](Vec2 s) { return match(s, true, false); }},
      {"game menu", [](Vec2 s) { return match(s, false, true); }},
      {"settings", [](Vec2 s) { return menu(s, screens::Overlay::Settings); }},
      {"end", [](Vec2 s) { return end(s); }},
  };
  return screens;
}

// Five sizes by eight screens make 40 paintings. A fault is an EXPECT, not an ASSERT, so one bad
// screen does not hide the others.
TEST(Layout, NoScreenOverlapsOrLeavesTheWindowAtThePlayersSizesAndTheLeastWindow) {
  // Taken from the window mode's own constant, so that a change of the least size is tested here
  // without an edit.
  const window_mode::WindowSize least = window_mode::kLeastWindow;
  const std::vector<Vec2> sizes = {{1280, 720}, {1280, 800}, {1920, 1080}, {2560, 1440},
                                   {float(least.width), float(least.height)}};
  for (const Vec2 size : sizes) {
    for (const Screen& screen : all_screens()) {
      const RecordingUiContext ui = screen.paint(size);
      const auto faults = layout_faults(ui, {.skip = kPictureLayers});
      std::string listed;
      for (const std::string& f : faults) listed += "\n  " + f;
      EXPECT_TRUE(faults.empty()) << screen.name << " at " << size.x << " × " << size.y << ":" << listed;
    }
  }
}

// Where the text `shown` was painted; none when it was not.
std::optional<ui::pass::Rect> painted(const RecordingUiContext& ui, std::string_view shown) {
  // The search goes in painting order and returns the first match. Only the last run of a text is
  // compared, and it must equal `shown` exactly; texts without runs are passed over.
  for (const auto& recorded : ui.calls()) {
    const auto* text = std::get_if<RecordingUiContext::Text>(&recorded.call);
    if (text == nullptr || text->runs.empty() || text->runs.back().text != shown) continue;
    // `at` is taken as the top left corner: a text at 300, 640 whose galley is 80 by 20 gives a
    // rectangle that ends at 380, 660.
    return ui::pass::Rect{text->at, {text->at.x + text->galley.size.x, text->at.y + text->galley.size.y}};
  }
  return std::nullopt;
}

// The lobby is painted twice for each class count: first unscrolled, to learn how tall its content
// is, then scrolled to the bottom, where the button has to be wholly visible.
TEST(Layout, BelowTheLeastWindowTheLobbyNarrowsAndScrollsSoReadyStaysWithinReach) {
  // What a display without a window manager gives.
  const Vec2 size{800, 600};
  for (const std::size_t classes : {std::size_t{1}, std::size_t{9}}) {
    const RecordingUiContext top = lobby(size, classes, view::lobby_clock::NoMatch{});
    const auto faults = layout_faults(top, {.skip = kPictureLayers});
    std::string listed;
    for (const std::string& f : faults) listed += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << classes << " classes:" << listed;

    float content = 0;
    for (const auto& recorded : top.calls()) {
      // The last scroll area to end gives the height. If none was recorded, `content` stays 0 and
      // the assertion below stops the test.
      if (const auto* end = std::get_if<RecordingUiContext::EndScroll>(&recorded.call)) content = end->content_height;
    }
    // An ASSERT, because the second painting scrolls by `content - size.y`; with content no taller
    // than the window that offset would be zero or negative and would prove nothing.
    ASSERT_GT(content, size.y) << "the lobby is taller than the window";
    const auto unscrolled = painted(top, "READY UP");
    ASSERT_TRUE(unscrolled);
    EXPECT_GT(unscrolled->max.y, size.y) << "Ready lies below the window until the lobby scrolls";
    // The furthest scroll in a window of this height: content 900 high in a window of 600 is moved
    // by 300, which brings its lower edge to the window's.
    const RecordingUiContext bottom = lobby(size, classes, view::lobby_clock::NoMatch{}, content - size.y);
    const auto ready = painted(bottom, "READY UP");
    ASSERT_TRUE(ready);
    // The sides are checked as well as the top and bottom, since a lobby that scrolls but does not
    // narrow could still push the button out to the right.
    EXPECT_TRUE(ready->min.x >= 0 && ready->max.x <= size.x && ready->min.y >= 0 && ready->max.y <= size.y)
        << classes << " classes: Ready at " << ready->min.x << ", " << ready->min.y;
  }
}

}  // namespace
}  // namespace vey_client::play::layout_tests
