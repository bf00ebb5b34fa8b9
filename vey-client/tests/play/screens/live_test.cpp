// The joined session's screen from the picture: which screen, the lobby's rows, tiles and clock,
// the one automatic side pick per welcome, the end's tables and countdown, and the result words.
#include "vey-client/src/play/screens/live.hpp"

#include <gtest/gtest.h>

#include "vey-client/src/play/ui_step/screen.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"

namespace vey_client::play::screens::live {
namespace {

namespace proto = vey_protocol;
namespace seat = vey_protocol::seat;
namespace pt = picture::testing;
using proto::Team;
using proto::testing::ClassSpec;

constexpr std::uint64_t kViewer = 1;

ClassSpec ship(std::string name, std::uint64_t price) {
  ClassSpec spec;
  spec.name = std::move(name);
  spec.asset = "frigate";
  spec.price = price;
  return spec;
}

// Both results of make are dereferenced unchecked, so a test may pass only fleets that the
// protocol accepts, with counts above zero.
proto::FleetCounts fleet(std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs) {
  std::vector<proto::FleetCounts::Entry> entries;
  for (auto [id, count] : pairs) entries.emplace_back(ClassId{id}, *proto::NonZeroU16::make(count));
  return *proto::FleetCounts::make(std::move(entries));
}

// A match of the screens' tests: its parts held here, lent as a `LiveMatch`.
struct Match {
  // A class's id is its place in this list: the frigate is 0, the station 1 and the cruiser 2. The
  // fleets in the tests below name classes by these numbers.
  proto::ShownClasses classes =
      pt::shown_classes({ship("Frigate", 300), vey_protocol::testing::station_spec(), ship("Cruiser", 500)});
  // Sides of 4, a budget of 1000, and a price of 450 for class 2 that overrides the cruiser's own
  // 500.
  proto::MatchSettings settings{pt::asset("field"), 4, 1000, *proto::ClassPrices::make({{ClassId{2}, 450}})};
  proto::MatchStatus status = proto::match_status::NotStarted{};
  picture::MatchEnd ended;
  picture::Lobby lobby;
  std::map<proto::PlayerId, proto::Score> scores;

  // The viewer is in the lobby from the start, without a side. Tests then change the seat through
  // viewer().
  Match() { add(kViewer, seat::Lobby{}, "Vega"); }
  // Adding an id a second time replaces its entry. The reference returned lets a test go on to set
  // the fleet or the connection.
  proto::LobbyPlayer& add(std::uint64_t id, proto::Seat s, std::string name = "pilot") {
    proto::LobbyPlayer entry = pt::lobby_player(id, s);
    entry.name = *proto::PlayerName::make(std::move(name));
    return lobby.insert_or_assign(pt::player(id), std::move(entry)).first->second;
  }
  proto::LobbyPlayer& viewer() { return lobby.at(pt::player(kViewer)); }
  [[nodiscard]] LiveMatch live() const {
    return LiveMatch{lobby, pt::player(kViewer), classes, settings, status, ended, scores, nullptr};
  }
};

Screens fresh_screens() {
  Screens screens("example.net:4000", "/nonexistent-assets", false);
  screens.match_once = true;  // no pick unless a test arms it
  return screens;
}

// The screen the play root chooses for the match: the status and the viewer's seat.
ui_step::ScreenKind screen_of(const Match& match) {
  return ui_step::screen_kind({.status = &match.status, .seated = seated(match.live())});
}

// Checks first that the match would show the lobby at all, then builds the view with fresh
// screens. The acts are dropped, so a test about the side pick calls lobby_view itself.
view::LobbyView lobby_of(const Match& match, std::optional<RenderTime> now = RenderTime{100, 0.0f}) {
  Screens screens = fresh_screens();
  ScreenActs acts;
  EXPECT_EQ(screen_of(match), ui_step::ScreenKind::Lobby);
  return lobby_view(match.live(), now, screens, acts);
}

TEST(LobbyView, TheMatchStateAndTheSeatChooseTheScreenAndClock) {
  struct Case {
    const char* what;
    proto::MatchStatus status;
    proto::Seat seat;
    std::optional<RenderTime> now;
    ui_step::ScreenKind shown;
    std::optional<view::LobbyClock> clock;
  };
  using namespace view::lobby_clock;
  using K = ui_step::ScreenKind;
  const proto::PerTeam<proto::Strength> stations{};
  // Ticks run at 20 a second. From tick 100, a start at 146 is 46 ticks or 2.3 s away and is
  // rounded up to 3, while the time left in others' match is rounded down to 2. A start already
  // passed stops at 0.
  const Case cases[] = {
      {"no match", proto::match_status::NotStarted{}, seat::Lobby{}, RenderTime{100, 0.0f}, K::Lobby, NoMatch{}},
      {"own start in 2.3 s reads 3", proto::match_status::Starting{146}, seat::Playing{Team::Alpha},
       RenderTime{100, 0.0f}, K::Lobby, StartsIn{3}},
      {"own start exactly 2 s away reads 2", proto::match_status::Starting{140}, seat::Playing{Team::Alpha},
       RenderTime{100, 0.0f}, K::Lobby, StartsIn{2}},
      {"own start passed reads 0", proto::match_status::Starting{90}, seat::Respawning{Team::Bravo, 5},
       RenderTime{100, 0.5f}, K::Lobby, StartsIn{0}},
      {"others' start has no count", proto::match_status::Starting{146}, seat::Lobby{}, RenderTime{100, 0.0f}, K::Lobby,
       MatchOn{std::nullopt}},
      {"others' match with 2.3 s left reads 2", proto::match_status::Running{0, 146, stations, std::nullopt},
       seat::NextMatch{}, RenderTime{100, 0.0f}, K::Lobby, MatchOn{2}},
      {"others' match without a render time reads 0", proto::match_status::Running{0, 146, stations, std::nullopt},
       seat::NextMatch{}, std::nullopt, K::Lobby, MatchOn{0}},
      {"own running match is the match", proto::match_status::Running{0, 146, stations, std::nullopt},
       seat::Playing{Team::Bravo}, RenderTime{100, 0.0f}, K::Match, std::nullopt},
      {"an ended match is the end for anyone", proto::match_status::Ended{90, proto::match_result::BothDestroyed{}},
       seat::Lobby{}, RenderTime{100, 0.0f}, K::End, std::nullopt},
  };
  for (const Case& c : cases) {
    Match match;
    match.status = c.status;
    match.viewer().seat = c.seat;
    Screens screens = fresh_screens();
    ScreenActs acts;
    ASSERT_EQ(screen_of(match), c.shown) << c.what;
    // Cases without a clock show another screen, so no lobby view is built for them.
    if (c.clock) {
      const auto clock = lobby_view(match.live(), c.now, screens, acts).clock;
      // The kind of clock is compared first and ends the test if it differs, because the std::get
      // calls on the expected value below would throw on another kind.
      ASSERT_EQ(clock.index(), c.clock->index()) << c.what;
      if (const auto* s = std::get_if<StartsIn>(&clock)) {
        EXPECT_EQ(s->seconds, std::get<StartsIn>(*c.clock).seconds) << c.what;
      }
      if (const auto* m = std::get_if<MatchOn>(&clock)) {
        EXPECT_EQ(m->remaining, std::get<MatchOn>(*c.clock).remaining) << c.what;
      }
    }
  }
}

TEST(LobbyView, RowsCostTheirFleetAndTilesSkipTheStationButCountIt) {
  Match match;
  // Two frigates at 300 make the 600 expected for the first row.
  match.viewer().fleet = fleet({{0, 2}});
  match.viewer().ready = true;
  match.viewer().seat = seat::Lobby{Team::Alpha};
  // Three frigates and a cruiser: 3 × 300 + 450 = 1350. The cost is shown in full although the
  // budget is 1000.
  match.add(2, seat::NextMatch{Team::Bravo}).fleet = fleet({{0, 3}, {2, 1}});  // 1350: over the budget
  match.add(3, seat::Lobby{}).fleet = fleet({{1, 1}});                         // the station: not offered
  match.add(4, seat::Lobby{}).fleet = fleet({{5, 1}});                         // no such class
  match.add(5, seat::Lobby{}).fleet = fleet({{0, 300}});                       // past 65535: overflow
  match.add(6, seat::Lobby{}).connected = false;
  const view::LobbyView view = lobby_of(match);

  std::vector<std::uint16_t> costs;
  for (const auto& row : view.rows) costs.push_back(row.cost);
  // Rows follow the player ids. A fleet that cannot be priced costs 0: one with the station, one
  // with an unknown class, and one of 300 × 300 = 90,000, which is past 16 bits. The last player
  // has no fleet.
  EXPECT_EQ(costs, (std::vector<std::uint16_t>{600, 1350, 0, 0, 0, 0}));
  EXPECT_TRUE(view.rows[0].you);
  EXPECT_TRUE(view.rows[1].next_match);
  EXPECT_EQ(view.rows[1].team, Team::Bravo);
  EXPECT_FALSE(view.rows[5].connected);
  ASSERT_EQ(view.classes.size(), 2u);
  EXPECT_EQ(view.classes[0].class_id, ClassId{0});
  EXPECT_EQ(view.classes[0].price, 300);
  // The cruiser keeps id 2 although its tile is the second: the station is left out of the tiles
  // but still takes up number 1. Picks sent by tile position would name the wrong class.
  EXPECT_EQ(view.classes[1].class_id, ClassId{2});
  EXPECT_EQ(view.classes[1].price, 450);  // the settings' price wins
  EXPECT_EQ(view.classes[1].name, "Cruiser");
  // The picks shown are read back from the viewer's own fleet in the lobby.
  EXPECT_EQ(view.picks, (FleetPicks{{ClassId{0}, 2}}));
  EXPECT_EQ(view.team, Team::Alpha);
  EXPECT_TRUE(view.ready);
  EXPECT_EQ(view.side_size, 4);
  EXPECT_EQ(view.budget, 1000);
  EXPECT_EQ(view.address, "example.net:4000");
  EXPECT_TRUE(view.preparing);  // nothing presented yet
}

// The pick joins the side with fewer players, and Bravo when both have the same number, an empty
// lobby included.
TEST(LobbyView, TheSidePickTakesBravoOnATieAndIsSpentOncePerWelcome) {
  struct Case {
    std::vector<std::optional<Team>> others;
    std::optional<Team> own;
    std::optional<Team> picked;
  };
  const Case cases[] = {
      {{}, std::nullopt, Team::Bravo},
      {{Team::Alpha, Team::Bravo}, std::nullopt, Team::Bravo},
      {{Team::Bravo}, std::nullopt, Team::Alpha},
      {{Team::Alpha}, std::nullopt, Team::Bravo},
      {{Team::Bravo, Team::Bravo}, Team::Bravo, std::nullopt},  // already on a side: spent all the same
  };
  for (const Case& c : cases) {
    Match match;
    match.viewer().seat = seat::Lobby{c.own};
    std::uint64_t id = 10;
    for (const auto& team : c.others) match.add(id++, seat::Lobby{team});
    Screens screens = fresh_screens();
    screens.match_once = false;  // a menu session's welcome
    // An act is already waiting, so the checks can tell where the pick goes: it is put in front,
    // which makes JoinSide the first and Quit the second.
    ScreenActs acts{act::Quit{}};
    (void)lobby_view(match.live(), RenderTime{100, 0.0f}, screens, acts);
    // Set whether or not a side was picked. A viewer who already had a side is not moved by a
    // later frame either.
    EXPECT_TRUE(screens.match_once);
    if (c.picked) {
      ASSERT_EQ(acts.size(), 2u);
      EXPECT_EQ(std::get<act::JoinSide>(acts[0]).team, *c.picked);
    } else {
      EXPECT_EQ(acts.size(), 1u);
    }
    (void)lobby_view(match.live(), RenderTime{100, 0.0f}, screens, acts);
    // The second frame still sees the viewer without a side, since nothing answered the first
    // pick. Only the flag keeps it from asking again.
    EXPECT_EQ(acts.size(), c.picked ? 2u : 1u) << "a second frame picks nothing";
  }
}

TEST(LobbyView, TheLastMatchAndPreparingComeFromThePictureAndTheRenderer) {
  Match match;
  // The viewer has no side now, so the title rests on the team kept in the record, Bravo. Alpha
  // forfeited, hence a victory.
  match.ended = picture::MatchEnd{90, proto::match_result::Forfeited{Team::Alpha}, picture::EndTeam::Bravo};
  Screens screens = fresh_screens();
  // A count above zero from the renderer is what ends the preparing state; fresh screens have none
  // and show it.
  screens.graphics_ready = 1;
  ScreenActs acts;
  const auto view = lobby_view(match.live(), RenderTime{100, 0.0f}, screens, acts);
  ASSERT_TRUE(view.last_match.has_value());
  EXPECT_EQ(view.last_match->first, "VICTORY");
  EXPECT_EQ(view.last_match->second, "Team Bravo wins: team Alpha forfeited, with no player connected");
  EXPECT_FALSE(view.preparing);
}

TEST(LobbyView, SpentPointsSumIn64BitsForServerFleets) {
  std::vector<view::ClassChoice> tiles;
  FleetPicks picks;
  for (std::uint16_t c = 0; c < 16; ++c) {
    // Sixteen classes, each at the highest price and picked at the highest count, is the largest
    // sum a fleet can reach.
    tiles.push_back(view::ClassChoice{"class", std::nullopt, std::nullopt, ClassId{c}, 65535});
    picks[ClassId{c}] = 65535;
  }
  // That is 68,717,379,600, far past 32 bits, so both the products and the sum must be formed in
  // 64. The ull at the front makes the expected value 64 bits wide as well.
  EXPECT_EQ(spent(tiles, picks), 16ull * 65535 * 65535);
  // Class 40 has no tile and therefore no price, so its 9 ships add nothing: 2 × 65535 = 131070.
  EXPECT_EQ(spent(tiles, FleetPicks{{ClassId{3}, 2}, {ClassId{40}, 9}}), 131070u);
}

TEST(EndScreen, ResultWordsForEverySideAndResult) {
  struct Case {
    std::optional<Team> viewer;
    proto::MatchResult result;
    const char* title;
    const char* reason;
  };
  namespace r = proto::match_result;
  // The team inside a result does not mean the same in each kind: it is the loser for a destroyed
  // station and for a forfeit, but the winner when time ran out. A viewer without a side reads
  // MATCH OVER even for a draw, with the same reason as the others.
  const Case cases[] = {
      {Team::Alpha, r::StationDestroyed{Team::Bravo}, "VICTORY", "Team Alpha wins: it destroyed team Bravo's station"},
      {Team::Bravo, r::StationDestroyed{Team::Bravo}, "DEFEAT", "Team Alpha wins: it destroyed team Bravo's station"},
      {Team::Alpha, r::BothDestroyed{}, "DRAW", "A draw: both stations fell on the same tick"},
      {Team::Alpha, r::TimeUp{Team::Alpha}, "VICTORY",
       "Team Alpha wins: its station kept more of its hull when the time ran out"},
      {Team::Bravo, r::TimeUp{Team::Alpha}, "DEFEAT",
       "Team Alpha wins: its station kept more of its hull when the time ran out"},
      {Team::Bravo, r::TimeUp{std::nullopt}, "DRAW", "A draw: both stations kept the same share of their hull"},
      {Team::Bravo, r::Forfeited{Team::Alpha}, "VICTORY", "Team Bravo wins: team Alpha forfeited, with no player connected"},
      {Team::Alpha, r::Forfeited{Team::Alpha}, "DEFEAT", "Team Bravo wins: team Alpha forfeited, with no player connected"},
      {std::nullopt, r::StationDestroyed{Team::Alpha}, "MATCH OVER", "Team Bravo wins: it destroyed team Alpha's station"},
      {std::nullopt, r::TimeUp{Team::Bravo}, "MATCH OVER",
       "Team Bravo wins: its station kept more of its hull when the time ran out"},
      {std::nullopt, r::BothDestroyed{}, "MATCH OVER", "A draw: both stations fell on the same tick"},
  };
  for (const Case& c : cases) {
    const auto [title, reason] = result_words(c.viewer, c.result);
    EXPECT_EQ(title, c.title) << c.reason;
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(EndScreen, TablesSortByKillsThenDamageKeepingIdOrderAndLeaveOutThoseWithoutASide) {
  Match match;
  match.viewer().seat = seat::Playing{Team::Bravo};
  match.add(2, seat::Playing{Team::Alpha}, "Ash");
  match.add(3, seat::Playing{Team::Alpha}, "Birch");
  match.add(4, seat::Lobby{}, "Cedar");  // no side: in neither table
  match.add(5, seat::NextMatch{Team::Bravo}, "Dune");
  match.add(6, seat::Playing{Team::Alpha}, "Elm");
  // Ash and Elm tie on both kills and damage, so their ids decide, 2 before 6. Birch comes first
  // with 2 kills although its damage is only 10.
  match.scores[pt::player(2)] = proto::Score{1, 0, 500, 0};
  match.scores[pt::player(3)] = proto::Score{2, 1, 10, 3};
  match.scores[pt::player(6)] = proto::Score{1, 0, 500, 0};
  // The viewer and Dune both have no kills, so the damage puts Vega first. The four deaths do not
  // count against it.
  match.scores[pt::player(kViewer)] = proto::Score{0, 4, 1234567, 1};
  const view::EndView view = end_view(match.live(), 90, proto::match_result::BothDestroyed{}, RenderTime{90, 0.0f});
  // The viewer is on Bravo, so Bravo's table comes first. With a fixed order of sides Alpha would
  // be here.
  EXPECT_EQ(view.tables[0].first, Team::Bravo);  // the viewer's side on the left
  std::vector<std::string> left, right;
  for (const auto& row : view.tables[0].second) left.push_back(row.name);
  for (const auto& row : view.tables[1].second) right.push_back(row.name);
  EXPECT_EQ(left, (std::vector<std::string>{"Vega", "Dune"}));
  EXPECT_EQ(right, (std::vector<std::string>{"Birch", "Ash", "Elm"}));
  EXPECT_TRUE(view.tables[0].second[0].you);
  EXPECT_EQ(view.tables[0].second[0].damage, 1234567u);
  EXPECT_EQ(view.tables[0].second[1].kills, 0u);  // no score entry: zeros
  EXPECT_EQ(view.back_in, 20u);
}

TEST(EndScreen, BackInCountsTwentySecondsUpAndTheTitleNeedsThisMatchsRecord) {
  Match match;
  match.viewer().seat = seat::Playing{Team::Alpha};
  const proto::MatchResult result = proto::match_result::StationDestroyed{Team::Bravo};
  struct Case {
    std::optional<RenderTime> now;
    std::uint64_t back_in;
  };
  // The match ended at tick 1000 and 20 s are 400 ticks, so the count reaches 0 at 1400. At 1012
  // there are 388 ticks left, 19.4 s, shown as 20; half a tick before the end still shows 1. With
  // no time yet, or one before the end, it stays at 20.
  const Case cases[] = {
      {RenderTime{1000, 0.0f}, 20}, {RenderTime{1012, 0.0f}, 20},  // 19.4 s left rounds up
      {RenderTime{1020, 0.0f}, 19}, {RenderTime{1399, 0.5f}, 1},   {RenderTime{1400, 0.0f}, 0},
      {RenderTime{999999999999, 0.0f}, 0}, {std::nullopt, 20},     {RenderTime{10, 0.0f}, 20},
  };
  // The end tick in this record equals the one passed to end_view, which ties the record to the
  // match being shown.
  match.ended = picture::MatchEnd{1000, result, picture::EndTeam::Alpha};
  for (const Case& c : cases) EXPECT_EQ(end_view(match.live(), 1000, result, c.now).back_in, c.back_in);
  EXPECT_EQ(end_view(match.live(), 1000, result, RenderTime{1000, 0.0f}).title, "VICTORY");
  // Tick 400 is not 1000, so the record's team is not used. The title falls back to MATCH OVER
  // although the viewer is seated on the winning side, because the seat alone does not decide it.
  match.ended = picture::MatchEnd{400, result, picture::EndTeam::Alpha};  // an earlier match's record
  EXPECT_EQ(end_view(match.live(), 1000, result, RenderTime{1000, 0.0f}).title, "MATCH OVER");
}

}  // namespace
}  // namespace vey_client::play::screens::live
