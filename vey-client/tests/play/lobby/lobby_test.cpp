// The bare lobby: the team it picks against the others, the fleet the points buy, the request
// checked against the match, when it asks and asks again, and what a full or closed queue drops.
#include "vey-client/src/play/lobby/lobby.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "vey-client/tests/play/picture/picture_fixture.hpp"
#include "vey-client/tests/support/fake_link.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/tests/logging/capture.hpp"

namespace vey_client::play::lobby {
namespace {

using namespace std::chrono_literals;
using vey_client::testing::FakeLink;
using vey_common::logging::Level;
using vey_common::logging::testing::CapturedOnThisThread;
using vey_protocol::testing::ClassSpec;
namespace proto = vey_protocol;
namespace seat = vey_protocol::seat;
namespace pt = picture::testing;

const Instant kT0 = Instant{} + 1000h;
// Other players get the id 7 or ids from 10 up, so adding them does not overwrite the viewer's
// entry.
constexpr std::uint64_t kViewer = 1;

ClassSpec ship(std::string name, std::uint64_t price) {
  ClassSpec spec;
  spec.name = std::move(name);
  spec.price = price;
  return spec;
}
// The tests below count on this kind of class being hidden from the lobby. The name can be changed
// so that a hidden class can be called "frigate" and still not be bought.
ClassSpec station(std::string name = "Station") {
  ClassSpec spec = vey_protocol::testing::station_spec();
  spec.name = std::move(name);
  return spec;
}

// An entry in `prices` replaces the price of the class with that id; an empty list leaves the
// classes' own prices. The entries must be ones that `make` accepts, since its result is
// dereferenced at once.
proto::MatchSettings settings(proto::Points budget, std::vector<proto::ClassPrices::Entry> prices = {}) {
  return proto::MatchSettings{pt::asset("field"), 10, budget, *proto::ClassPrices::make(std::move(prices))};
}

// Pairs of class id and count. A count must be at least 1, as NonZeroU16 has no zero, and both
// `make` results are dereferenced without a test.
proto::FleetCounts fleet(std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs) {
  std::vector<proto::FleetCounts::Entry> entries;
  for (auto [id, count] : pairs) entries.emplace_back(ClassId{id}, *proto::NonZeroU16::make(count));
  return *proto::FleetCounts::make(std::move(entries));
}

// The name stays as typed, capitals included, because refusals quote the pick's own text. The
// count must not be 0.
FleetPick pick(std::string name, std::uint16_t count) {
  return FleetPick{std::move(name), *proto::NonZeroU16::make(count)};
}

// A match of the bare lobby's tests: its classes, settings and lobby, the viewer sitting in it.
struct Match {
  // Ids follow the order of the list, so the frigate is class 0 and the station class 1. With the
  // 1000 points below, 300 each buys three frigates.
  proto::ShownClasses classes = pt::shown_classes({ship("frigate", 300), station()});
  proto::MatchSettings rules = settings(1000);
  // The viewer starts in the lobby with no team, which is enough for a bare lobby that is on to
  // ask for something.
  picture::Lobby lobby{{pt::player(kViewer), pt::lobby_player(kViewer, seat::Lobby{})}};

  // Replaces the entry if the player already has one, so it serves both to add others and to put
  // the viewer back after the lobby was cleared.
  void add(std::uint64_t id, proto::Seat s) { lobby.insert_or_assign(pt::player(id), pt::lobby_player(id, s)); }
  // `at` throws when the viewer has no entry, so a test that clears the lobby must add the viewer
  // again before it calls this.
  proto::LobbyPlayer& viewer() { return lobby.at(pt::player(kViewer)); }
  LobbyMatch view() const { return LobbyMatch{lobby, pt::player(kViewer), classes, rules}; }
};

// What a newly turned on lobby asks for at its first look, with no earlier ask to wait for. No ask
// at all becomes an empty list, so here the two cannot be told apart.
std::vector<LobbyAction> on_step(const Match& match, Instant now = kT0) {
  BareLobby lobby;
  lobby.turn_on();
  return lobby.due(match.view(), now).value_or(std::vector<LobbyAction>{});
}

// The actions as their JSON-like text, so that a table can spell them out.
std::string text(const std::vector<LobbyAction>& actions) {
  // Actions are separated by a space and each fleet entry ends in a semicolon, so a whole request
  // reads "team:Bravo fleet:0x3; ready", where 0x3 is three ships of class 0, not a hexadecimal
  // number.
  std::string out;
  for (const LobbyAction& action : actions) {
    if (!out.empty()) out += ' ';
    std::visit(
        [&](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, proto::lobby_action::ChooseTeam>) {
            out += std::string("team:") + std::string(proto::name(a.team));
          } else if constexpr (std::is_same_v<A, proto::lobby_action::ChooseFleet>) {
            out += "fleet:";
            for (const auto& [id, count] : a.fleet.iter()) out += fmt::format("{}x{};", id.value, count.value());
          } else if constexpr (std::is_same_v<A, proto::lobby_action::Ready>) {
            out += a.ready ? "ready" : "unready";
          } else {
            out += "leave";
          }
        },
        action);
  }
  return out;
}

// The fields of the events with `message`, in order.
std::vector<nlohmann::json> events(const CapturedOnThisThread& captured, std::string_view message) {
  std::vector<nlohmann::json> found;
  for (const std::string& line : captured.lines()) {
    // Not const, because the lookup below uses the `[]` that yields null for an absent key; a line
    // without a message then simply does not match.
    auto event = nlohmann::json::parse(line);
    if (event["fields"]["message"] == message) found.push_back(event["fields"]);
  }
  return found;
}

// Each case tests the rule twice: in `wanted_team` itself and in the first action the lobby asks
// for. With one other player on Alpha and two on Bravo the viewer goes to Alpha; a tie, even at
// none each, goes to Bravo.
TEST(BareLobby, AViewerWithoutATeamJoinsTheSideWithFewerOthersAndKeepsItsOwnTeam) {
  struct Case {
    const char* what;
    std::vector<proto::Seat> others;
    proto::Seat own;
    const char* team;
  };
  const Case cases[] = {
      {"two on each side: a tie goes to Bravo",
       {seat::Lobby{Team::Alpha}, seat::Lobby{Team::Alpha}, seat::Lobby{Team::Bravo}, seat::Lobby{Team::Bravo}},
       seat::Lobby{},
       "Bravo"},
      {"one on Alpha, two on Bravo",
       {seat::Lobby{Team::Alpha}, seat::Lobby{Team::Bravo}, seat::NextMatch{Team::Bravo}},
       seat::Lobby{},
       "Alpha"},
      {"nobody else", {}, seat::NextMatch{}, "Bravo"},
      {"players in play count for their team",
       {seat::Playing{Team::Bravo}, seat::Respawning{Team::Bravo, 90}, seat::Lobby{Team::Alpha}},
       seat::Lobby{},
       "Alpha"},
      {"seats without a team count for neither",
       {seat::Lobby{}, seat::NextMatch{}, seat::Lobby{Team::Bravo}},
       seat::Lobby{},
       "Alpha"},
      {"the viewer's own team stands",
       {seat::Lobby{Team::Alpha}, seat::Lobby{Team::Alpha}},
       seat::Lobby{Team::Alpha},
       "Alpha"},
      {"also while waiting for the next match", {}, seat::NextMatch{Team::Alpha}, "Alpha"},
  };
  for (const Case& c : cases) {
    Match match;
    match.viewer().seat = c.own;
    for (std::size_t i = 0; i < c.others.size(); ++i) match.add(10 + i, c.others[i]);
    // The std::string makes this a comparison of the letters; two `const char*` would be compared
    // as pointers.
    EXPECT_EQ(wanted_team(match.lobby, pt::player(kViewer)), c.team == std::string("Alpha") ? Team::Alpha : Team::Bravo)
        << c.what;
    // "team:Alpha" and "team:Bravo" are both ten characters long, so this cuts off the fleet and
    // readiness that follow. The team is asked for even when the viewer already has it.
    EXPECT_EQ(text(on_step(match)).substr(0, 10), std::string("team:") + c.team) << c.what;
  }
}

// The count is the budget divided by the price, rounded down: 1000 at 400 gives 2, and 1000 at
// 1001 gives none. The match's price goes before the class's own. With no frigates to buy, the
// request holds neither a fleet nor readiness, only the team.
TEST(BareLobby, ItAsksForTheFrigatesThePointsBuyAndReadyOrForTheTeamAlone) {
  struct Case {
    const char* what;
    std::vector<ClassSpec> classes;
    proto::MatchSettings rules;
    std::uint16_t frigates;
    const char* actions;
  };
  const Case cases[] = {
      {"1000 points at 300", {ship("frigate", 300), station()}, settings(1000), 3, "team:Bravo fleet:0x3; ready"},
      {"capitals count", {station(), ship("FRIGATE", 300)}, settings(1000), 3, "team:Bravo fleet:1x3; ready"},
      {"any mix of cases",
       {ship("corvette", 50), ship("FriGaTe", 250), station()},
       settings(1000),
       4,
       "team:Bravo fleet:1x4; ready"},
      {"the match's price replaces the class's",
       {ship("frigate", 300), station()},
       settings(1000, {{ClassId{0}, 400}}),
       2,
       "team:Bravo fleet:0x2; ready"},
      {"a price of 0", {ship("frigate", 0), station()}, settings(1000), 0, "team:Bravo"},
      {"a price of 0 set by the match",
       {ship("frigate", 300), station()},
       settings(1000, {{ClassId{0}, 0}}),
       0,
       "team:Bravo"},
      {"a price above the budget", {ship("frigate", 1001), station()}, settings(1000), 0, "team:Bravo"},
      {"a hidden frigate class", {ship("corvette", 10), station("frigate")}, settings(1000), 0, "team:Bravo"},
      {"eight letters that begin with frigate", {ship("frigates", 10), station()}, settings(1000), 0, "team:Bravo"},
      {"no frigate at all", {ship("corvette", 10), station()}, settings(1000), 0, "team:Bravo"},
      {"only the first frigate is looked at",
       {ship("Frigate", 0), ship("frigate", 100), station()},
       settings(1000),
       0,
       "team:Bravo"},
  };
  // The case with two frigate classes shows that the search stops at the first name that fits: the
  // first costs 0 and counts as none, though the second, at 100, would have given ten.
  for (const Case& c : cases) {
    Match match;
    match.classes = pt::shown_classes(c.classes);
    match.rules = c.rules;
    EXPECT_EQ(frigates(match.classes, match.rules), c.frigates) << c.what;
    EXPECT_EQ(text(on_step(match)), c.actions) << c.what;
  }
}

// The frigate is class 0 at 250 and the corvette class 1 at 100, so two corvettes and one frigate
// cost 450 and come out with the frigate first. 263 frigates cost 65750, past 65535, so that
// refusal carries no cost. An unknown or hidden class is reported before the cost is.
TEST(LobbyWant, PicksBecomeASortedClassMapOrTheFirstReasonTheMatchRefusesThem) {
  const proto::ShownClasses classes = pt::shown_classes({ship("frigate", 250), ship("Corvette", 100), station()});
  struct Case {
    const char* what;
    std::vector<FleetPick> picks;
    proto::Points budget;
    // Either the fleet the picks turn into or the refusal expected in its place.
    std::expected<proto::FleetCounts, LobbyRefusal> want;
  };
  const Case cases[] = {
      {"sorted by class id", {pick("corvette", 2), pick("frigate", 1)}, 1000, fleet({{0, 1}, {1, 2}})},
      {"a cost equal to the budget", {pick("FRIGATE", 4)}, 1000, fleet({{0, 4}})},
      {"one point more", {pick("frigate", 4)}, 999, std::unexpected(refusal::Unaffordable{1000, 999})},
      {"a sum past 65535", {pick("frigate", 263)}, 1000, std::unexpected(refusal::Unaffordable{std::nullopt, 1000})},
      {"the second of two mixed-case picks",
       {pick("frigate", 1), pick("FRIGATE", 1)},
       1000,
       std::unexpected(refusal::ClassTwice{"FRIGATE"})},
      {"a class the match does not show",
       {pick("frigate", 1), pick("cruiser", 1)},
       1000,
       std::unexpected(refusal::UnknownClass{"cruiser"})},
      {"a hidden class, named by the pick's text",
       {pick("frigate", 1), pick("STATION", 1)},
       1000,
       std::unexpected(refusal::UnknownClass{"STATION"})},
      {"a hidden class refuses even past 65535",
       {pick("frigate", 263), pick("station", 1)},
       1000,
       std::unexpected(refusal::UnknownClass{"station"})},
  };
  for (const Case& c : cases) {
    const SetLobby request{Team::Alpha, c.picks, false};
    const auto want = lobby_want(request, classes, settings(c.budget));
    // The two outcomes are compared apart, since the expected value holds only the fleet, while
    // the result also carries the team and readiness. The ASSERT guards the dereference after it.
    if (c.want) {
      ASSERT_TRUE(want) << c.what;
      EXPECT_EQ(*want, (LobbyWant{Team::Alpha, *c.want, false})) << c.what;
    } else {
      EXPECT_EQ(want, std::unexpected(c.want.error())) << c.what;
    }
  }
  // Parts the request leaves out stay absent in the result; they are not filled in with an empty
  // fleet or a chosen team.
  const auto bare = lobby_want(SetLobby{std::nullopt, std::nullopt, true}, classes, settings(0));
  EXPECT_EQ(bare, (LobbyWant{std::nullopt, std::nullopt, true})) << "no fleet, nothing priced";
}

// Both sides are compared as parsed JSON, so the order of keys and the spacing do not matter.
TEST(LobbyWant, TheRequestAndRefusalsHaveTheirJsonForms) {
  namespace e = vey_common::error;
  using nlohmann::json;
  EXPECT_EQ(e::json(SetLobby{Team::Bravo, std::vector{pick("frigate", 3)}, true}),
            json::parse(R"({"team":"Bravo","fleet":[{"class":"frigate","count":3}],"ready":true})"));
  // Absent parts are written as null and keep their keys; they are not left out.
  EXPECT_EQ(e::json(SetLobby{Team::Alpha, std::nullopt, std::nullopt}),
            json::parse(R"({"team":"Alpha","fleet":null,"ready":null})"));
  EXPECT_EQ(e::json(LobbyRefusal{refusal::UnknownClass{"cruiser"}}),
            json::parse(R"({"UnknownClass":{"name":"cruiser"}})"));
  EXPECT_EQ(e::json(LobbyRefusal{refusal::ClassTwice{"FRIGATE"}}), json::parse(R"({"ClassTwice":{"name":"FRIGATE"}})"));
  // A null cost stands for a sum too large to be given, as with the 263 frigates above.
  EXPECT_EQ(e::json(LobbyRefusal{refusal::Unaffordable{std::nullopt, 1000}}),
            json::parse(R"({"Unaffordable":{"cost":null,"points":1000}})"));
  EXPECT_EQ(e::json(LobbyRefusal{refusal::Unaffordable{1001, 1000}}),
            json::parse(R"({"Unaffordable":{"cost":1001,"points":1000}})"));
  // A refusal without fields is a bare string, unlike the others, which are objects keyed by the
  // refusal's name.
  EXPECT_EQ(e::json(LobbyRefusal{refusal::NotSent{}}), json("NotSent"));
}

// Two things are needed: the lobby is turned on, and the viewer has an entry whose seat is the
// lobby or the wait for the next match. Other players alone do not make it ask.
TEST(BareLobby, ItAsksOnlyWhileOnAndTheViewerSitsInTheLobby) {
  struct Case {
    const char* what;
    bool on;
    std::optional<proto::Seat> own;  // none: the viewer has no entry
    bool others;
    bool asks;
  };
  const Case cases[] = {
      {"off", false, seat::Lobby{}, true, false},
      {"an empty lobby", true, std::nullopt, false, false},
      {"no entry for the viewer", true, std::nullopt, true, false},
      {"in play", true, seat::Playing{Team::Alpha}, true, false},
      {"respawning", true, seat::Respawning{Team::Alpha, 90}, true, false},
      {"in the lobby", true, seat::Lobby{}, true, true},
      {"waiting for the next match", true, seat::NextMatch{Team::Bravo}, false, true},
  };
  for (const Case& c : cases) {
    Match match;
    // The match starts with the viewer in it, so it is cleared first; otherwise the cases without
    // an entry for the viewer would still have one.
    match.lobby.clear();
    if (c.own) match.add(kViewer, *c.own);
    if (c.others) match.add(7, seat::Lobby{Team::Alpha});
    BareLobby lobby;
    if (c.on) lobby.turn_on();
    const CapturedOnThisThread captured(Level::Info);
    // `due` is more than a question: when it asks, it also writes the log event and starts the
    // clock that `asked` shows, all without a link. The three checks make sure that these happen
    // together or not at all.
    EXPECT_EQ(lobby.due(match.view(), kT0).has_value(), c.asks) << c.what;
    EXPECT_EQ(events(captured, kAsks).size(), c.asks ? 1u : 0u) << c.what;
    EXPECT_EQ(lobby.asked().has_value(), c.asks) << c.what;
  }
}

// One lobby is followed through its whole cycle: it asks, waits, asks again, falls silent once its
// entry matches, and asks anew when the entry changes.
TEST(BareLobby, AnUnmatchedLobbyIsAskedAgainAfterFiveWholeSecondsAndAMatchClearsTheClock) {
  Match match;
  BareLobby lobby;
  lobby.turn_on();
  const CapturedOnThisThread captured(Level::Info);
  FakeLink link;

  lobby.step(match.view(), link, kT0);
  // One ask queues three actions: team, fleet and ready. The totals below therefore grow in steps
  // of three.
  EXPECT_EQ(link.queued.size(), 3u);
  lobby.step(match.view(), link, kT0 + 4999ms);
  EXPECT_EQ(link.queued.size(), 3u) << "4 whole seconds: not yet";
  lobby.step(match.view(), link, kT0 + 5s);
  EXPECT_EQ(link.queued.size(), 6u) << "5 whole seconds: asked again";
  const auto asks = events(captured, kAsks);
  // The step at 4999 ms must leave no event either, so only the asks at 0 and 5 s are counted.
  ASSERT_EQ(asks.size(), 2u);
  // The request is logged as text inside the event, so it is taken out as a string and parsed a
  // second time.
  EXPECT_EQ(nlohmann::json::parse(asks[0]["request"].get<std::string>()),
            nlohmann::json::parse(R"({"team":"Bravo","fleet":[{"class":"frigate","count":3}],"ready":true})"));

  // The spoke reflects the request: the clock is cleared and nothing more is asked.
  proto::LobbyPlayer& entry = match.viewer();
  // `entry` refers into the match's lobby, so these changes are seen by the next `step`. All three
  // parts have to be set, because one that differs from the want would keep the lobby asking.
  entry.seat = seat::Lobby{Team::Bravo};
  entry.fleet = fleet({{0, 3}});
  entry.ready = true;
  lobby.step(match.view(), link, kT0 + 5500ms);
  EXPECT_FALSE(lobby.asked());
  // 15 s after the last ask the wait is long over, so it is the matching entry, not the clock,
  // that keeps the lobby quiet.
  lobby.step(match.view(), link, kT0 + 20s);
  EXPECT_EQ(link.queued.size(), 6u);

  // Readiness reset by the spoke, a moment after: asked at once, without the 5 s wait.
  entry.ready = false;
  lobby.step(match.view(), link, kT0 + 20500ms);
  EXPECT_EQ(text({std::get<proto::session::client_record::Lobby>(link.queued.back()).action}), "ready");
  // Only readiness had changed, yet the whole request goes out again, which brings the total from
  // 6 to 9 with the ready action last.
  EXPECT_EQ(link.queued.size(), 9u);
  // The clock starts afresh from this ask; the earlier ones at 0 and 5 s no longer count.
  EXPECT_EQ(lobby.asked(), kT0 + 20500ms);
  EXPECT_EQ(events(captured, kAsks).size(), 3u);
  EXPECT_TRUE(events(captured, kRefused).empty());
}

// Each case after the first changes a single part of an entry that would match, so a failure
// points to the part that was compared wrongly.
TEST(BareLobby, TheEntryShowsTheWantOnlyWhenEveryPresentPartMatches) {
  const LobbyWant want{Team::Bravo, fleet({{0, 3}}), true};
  struct Case {
    const char* what;
    proto::Seat seat;
    proto::FleetCounts fleet;
    bool ready;
    bool shown;
  };
  const Case cases[] = {
      {"all three", seat::Lobby{Team::Bravo}, fleet({{0, 3}}), true, true},
      {"no team yet", seat::Lobby{}, fleet({{0, 3}}), true, false},
      {"the other team", seat::NextMatch{Team::Alpha}, fleet({{0, 3}}), true, false},
      {"another count", seat::Lobby{Team::Bravo}, fleet({{0, 2}}), true, false},
      {"one more class", seat::Lobby{Team::Bravo}, fleet({{0, 3}, {1, 1}}), true, false},
      {"not ready", seat::Lobby{Team::Bravo}, fleet({{0, 3}}), false, false},
  };
  for (const Case& c : cases) {
    proto::LobbyPlayer entry = pt::lobby_player(kViewer, c.seat);
    entry.fleet = c.fleet;
    entry.ready = c.ready;
    // The fleet has to be equal, not merely to contain what was wanted: three of class 0 plus one
    // of class 1 does not show a want of three of class 0.
    EXPECT_EQ(shows(entry, want), c.shown) << c.what;
  }
  proto::LobbyPlayer entry = pt::lobby_player(kViewer, seat::Lobby{Team::Alpha});
  EXPECT_TRUE(shows(entry, LobbyWant{Team::Alpha, std::nullopt, std::nullopt})) << "absent wants match anything";
}

// With room for one action, the team is queued, the fleet is offered and turned down, and ready is
// not offered at all: two offered, one queued. On a closed link the first action already fails, so
// one is offered and none queued.
TEST(SendLobby, TheFirstActionNotQueuedIsLoggedOnceAndDropsTheRest) {
  struct Case {
    const char* what;
    std::size_t capacity;
    bool closed;
    std::size_t offered;
    std::size_t queued;
    // The reason is logged as JSON text, so the expected value has its quotation marks inside the
    // string.
    const char* not_sent;
  };
  const Case cases[] = {
      {"a full queue at the second action", 1, false, 2, 1, "\"Full\""},
      {"a closed link", 4096, true, 1, 0, "\"Closed\""},
  };
  for (const Case& c : cases) {
    Match match;
    BareLobby lobby;
    lobby.turn_on();
    FakeLink link(c.capacity);
    link.closed = c.closed;
    const CapturedOnThisThread captured(Level::Info);
    lobby.step(match.view(), link, kT0);
    EXPECT_EQ(link.offered.size(), c.offered) << c.what;
    EXPECT_EQ(link.queued.size(), c.queued) << c.what;
    const auto warnings = events(captured, kNotSent);
    // One warning for the whole request, not one for each dropped action. As an ASSERT it also
    // guards the index on the next line.
    ASSERT_EQ(warnings.size(), 1u) << c.what;
    EXPECT_EQ(warnings[0]["not_sent"], c.not_sent) << c.what;

    // The next ask, 5 s later, sends the whole request again.
    FakeLink roomy;
    lobby.step(match.view(), roomy, kT0 + 5s);
    // Three in both cases: the team that the full queue had already accepted is sent once more,
    // not only the actions that were dropped.
    ASSERT_EQ(roomy.queued.size(), 3u) << c.what;
  }
}

}  // namespace
}  // namespace vey_client::play::lobby
