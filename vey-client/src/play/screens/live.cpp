/*
 * Turns the live match state into the plain views that the lobby and end screens paint.
 * `lobby_view` picks the clock from the match status, fills the view from the lobby, classes and
 * settings, and may add a `JoinSide` act once. `end_view` builds the two score tables, the
 * result's words and the countdown back to the lobby. Both measure time in ticks against the
 * optional render time, and both get their result text from `result_words`.
 */
#include "vey-client/src/play/screens/live.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "vey-common/src/overloaded.hpp"

namespace vey_client::play::screens::live {

namespace {

namespace proto = vey_protocol;
using namespace std::chrono_literals;
using vey_common::Overloaded;

// These patterns are filled through `fmt::runtime`, so their placeholders aren't checked at
// compile time. Where there are two, the winner comes first.
constexpr std::string_view kStationFell = "Team {} wins: it destroyed team {}'s station";
constexpr std::string_view kBothFell = "A draw: both stations fell on the same tick";
constexpr std::string_view kTimeUpWinner = "Team {} wins: its station kept more of its hull when the time ran out";
constexpr std::string_view kTimeUpDraw = "A draw: both stations kept the same share of their hull";
constexpr std::string_view kForfeit = "Team {} wins: team {} forfeited, with no player connected";
// The same length appears as 0.05 s in `until` and `end_view`, and as 20 ticks a second in the day
// limit there; all of them must change together.
constexpr std::chrono::nanoseconds kTick = 50ms;
constexpr std::chrono::seconds kBackToLobby = 20s;

std::string_view team_name(proto::Team team) { return team == proto::Team::Alpha ? "Alpha" : "Bravo"; }
proto::Team other(proto::Team team) { return team == proto::Team::Alpha ? proto::Team::Bravo : proto::Team::Alpha; }

// 1.2 s gives 2 and exactly 2 s gives 2, so a countdown reaches 0 only when the time is up. The
// result is unsigned, so `d` must not be negative.
std::uint64_t whole_seconds_up(std::chrono::nanoseconds d) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  return static_cast<std::uint64_t>(whole.count()) + (d > whole ? 1 : 0);
}
std::uint64_t whole_seconds_down(std::chrono::nanoseconds d) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

bool in_match(const proto::Seat& seat) {
  return std::holds_alternative<proto::seat::Playing>(seat) || std::holds_alternative<proto::seat::Respawning>(seat);
}

std::optional<proto::Team> viewer_team(const LiveMatch& match) {
  const auto it = match.lobby.find(match.viewer);
  if (it == match.lobby.end()) return std::nullopt;
  return picture::seat_team(it->second.seat);
}

std::optional<proto::Team> end_team(picture::EndTeam team) {
  if (team == picture::EndTeam::Alpha) return proto::Team::Alpha;
  if (team == picture::EndTeam::Bravo) return proto::Team::Bravo;
  return std::nullopt;
}

// A fleet over the budget still reports its real cost, which the pricing error carries; a fleet
// that can't be priced for another reason reports 0.
std::uint16_t cost_of(const proto::FleetCounts& fleet, const LiveMatch& match) {
  auto priced = proto::priced(fleet, match.classes, match.settings);
  if (priced) return *priced;
  if (const auto* over = std::get_if<proto::Unaffordable>(&priced.error())) return over->cost;
  return 0;
}

std::vector<view::ClassChoice> class_tiles(const LiveMatch& match) {
  std::vector<view::ClassChoice> tiles;
  for (const auto& [id, ship_class] : match.classes.iter()) {
    const std::optional<proto::Points> price = match.settings.price(id, ship_class);
    if (!price) continue;  // the station
    view::ClassChoice tile{std::string(ship_class.name.text()), std::nullopt, std::nullopt, id, *price};
    // Outline and length are extras: without tables, hulls or a body for the asset, the tile is
    // still listed and those fields stay empty.
    if (match.tables != nullptr) {
      if (match.tables->hulls) {
        if (auto hull = match.tables->hulls->find(ship_class.asset); hull != match.tables->hulls->end()) {
          std::vector<std::array<float, 2>> outline;
          for (const auto& p : hull->second.outline) outline.push_back({p.x, p.y});
          tile.outline = std::move(outline);
        }
      }
      if (auto body = match.tables->bodies.find(ship_class.asset); body != match.tables->bodies.end() && body->second) {
        tile.length_m = body->second->length_m();
      }
    }
    tiles.push_back(std::move(tile));
  }
  return tiles;
}

view::LobbyView lobby_of(const LiveMatch& match, const Screens& screens, view::LobbyClock clock) {
  view::LobbyView view;
  view.address = screens.spoke();
  view.clock = clock;
  for (const auto& [id, entry] : match.lobby) {
    view.rows.push_back(view::LobbyRow{
        .name = std::string(entry.name.text()),
        .cost = cost_of(entry.fleet, match),
        .ready = entry.ready,
        .connected = entry.connected,
        .you = id == match.viewer,
        .next_match = std::holds_alternative<proto::seat::NextMatch>(entry.seat),
        .team = picture::seat_team(entry.seat),
    });
  }
  view.classes = class_tiles(match);
  // A viewer who isn't in the lobby keeps the view's default picks, team and ready flag.
  if (const auto it = match.lobby.find(match.viewer); it != match.lobby.end()) {
    for (const auto& [id, count] : it->second.fleet.iter()) view.picks[id] = count.value();
    view.team = picture::seat_team(it->second.seat);
    view.ready = it->second.ready;
  }
  view.side_size = match.settings.limit;
  view.budget = match.settings.budget;
  // The viewer's side is the one recorded with the ended match, not the current seat, which may
  // have changed since.
  if (match.ended.result) view.last_match = result_words(end_team(match.ended.team), *match.ended.result);
  view.preparing = screens.graphics_ready <= 0;
  return view;
}

void pick_side(const view::LobbyView& view, Screens& screens, ScreenActs& acts) {
  if (screens.match_once) return;
  // Set even when the viewer already has a team, so the automatic choice isn't made later in place
  // of the player's own.
  screens.match_once = true;
  if (view.team) return;
  const auto on = [&](proto::Team t) { return std::ranges::count(view.rows, std::optional(t), &view::LobbyRow::team); };
  // Joins the smaller side, and Bravo on a tie: 2 against 2 gives Bravo, 2 against 3 gives Alpha.
  // Rows without a team count for neither.
  const proto::Team side = on(proto::Team::Alpha) >= on(proto::Team::Bravo) ? proto::Team::Bravo : proto::Team::Alpha;
  // Ahead of anything the painters push this frame.
  acts.insert(acts.begin(), act::JoinSide{side});
}

}  // namespace

// Time left until `tick`, or zero when it has passed or the render time isn't known. For tick 120
// at tick 100 and fraction 0.5 that is 20 · 50 ms − 25 ms = 975 ms.
std::chrono::nanoseconds until(std::uint64_t tick, std::optional<RenderTime> now) {
  if (!now || tick <= now->tick) return 0ns;
  // The cap keeps the product with `kTick` in range: 2^32 − 1 ticks are about 2.1 · 10^17 ns, well
  // inside 64 signed bits.
  const std::uint64_t ticks = std::min<std::uint64_t>(tick - now->tick, std::numeric_limits<std::uint32_t>::max());
  const auto part = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(static_cast<double>(now->fraction) * 0.05));
  return std::max(0ns, static_cast<std::int64_t>(ticks) * kTick - part);
}

bool seated(const LiveMatch& match) {
  const auto viewer = match.lobby.find(match.viewer);
  return viewer != match.lobby.end() && in_match(viewer->second.seat);
}

view::LobbyView lobby_view(const LiveMatch& match, std::optional<RenderTime> now, Screens& screens, ScreenActs& acts) {
  const bool playing = seated(match);
  const view::LobbyClock clock = std::visit(
      Overloaded{
          [](const proto::match_status::NotStarted&) -> view::LobbyClock { return view::lobby_clock::NoMatch{}; },
          [&](const proto::match_status::Starting& s) -> view::LobbyClock {
            // A start is rounded up and the running match's end below is rounded down: 1.5 s left
            // shows as 2 here and as 1 there.
            if (playing) return view::lobby_clock::StartsIn{whole_seconds_up(until(s.at, now))};
            return view::lobby_clock::MatchOn{std::nullopt};
          },
          // A running match the viewer plays in, or an ended one, is not the lobby's screen.
          [&](const proto::match_status::Running& r) -> view::LobbyClock {
            return view::lobby_clock::MatchOn{whole_seconds_down(until(r.ends, now))};
          },
          [](const proto::match_status::Ended&) -> view::LobbyClock { return view::lobby_clock::NoMatch{}; },
      },
      match.status);
  view::LobbyView view = lobby_of(match, screens, clock);
  // Needs the finished rows to count the sides. The view returned still shows the viewer without a
  // team, since the join is only queued.
  pick_side(view, screens, acts);
  return view;
}

view::EndView end_view(const LiveMatch& match, std::uint64_t at, const proto::MatchResult& result,
                       std::optional<RenderTime> now) {
  // The viewer's side takes the first table; a viewer without a team sees Alpha first.
  const proto::Team left = viewer_team(match).value_or(proto::Team::Alpha);
  view::EndView view;
  view.tables = {std::pair{left, std::vector<view::ScoreRow>{}}, std::pair{other(left), std::vector<view::ScoreRow>{}}};
  for (const auto& [id, entry] : match.lobby) {
    const std::optional<proto::Team> team = picture::seat_team(entry.seat);
    if (!team) continue;
    view::ScoreRow row{.name = std::string(entry.name.text()), .you = id == match.viewer};
    // A player without a score entry is still listed, with the row's default numbers.
    if (const auto score = match.scores.find(id); score != match.scores.end()) {
      row.damage = score->second.damage;
      row.kills = score->second.kills;
      row.assists = score->second.assists;
      row.lost = score->second.lost;
    }
    view.tables[*team == left ? 0 : 1].second.push_back(std::move(row));
  }
  for (auto& [team, rows] : view.tables) {
    // More kills come first, then more damage: 3 kills with 100 damage rank above 2 kills with
    // 900. Full ties keep the lobby's order.
    std::ranges::stable_sort(rows, [](const view::ScoreRow& a, const view::ScoreRow& b) {
      return a.kills != b.kills ? a.kills > b.kills : a.damage > b.damage;
    });
  }
  std::optional<proto::Team> seen_as;
  // The recorded side counts only if it belongs to the end at this tick. Otherwise `seen_as` stays
  // empty and the title is "MATCH OVER" rather than a win or loss taken from another match.
  if (match.ended.result && match.ended.first_word == at) seen_as = end_team(match.ended.team);
  std::tie(view.title, view.reason) = result_words(seen_as, result);

  std::chrono::nanoseconds elapsed = 0ns;
  if (now && now->tick >= at) {
    const std::uint64_t ticks = now->tick - at;
    // Past a day of ticks the count is far beyond the 20 s wait; it also keeps the product small.
    if (ticks > 20 * 60 * 60 * 24) {
      elapsed = kBackToLobby;
    } else {
      // An end at tick 1000 seen at tick 1130, fraction 0.5, gives 6500 + 25 = 6525 ms, which
      // leaves 13.475 s and shows as 14.
      elapsed = static_cast<std::int64_t>(ticks) * kTick +
                std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::duration<double>(static_cast<double>(now->fraction) * 0.05));
    }
  }
  // Before the end's tick, or with no render time, `elapsed` is zero and the full 20 is shown.
  view.back_in = elapsed >= kBackToLobby ? 0 : whole_seconds_up(kBackToLobby - elapsed);
  return view;
}

std::pair<std::string, std::string> result_words(std::optional<proto::Team> viewer, const proto::MatchResult& result) {
  // Whether the viewer's side won, lost, or neither (a draw).
  std::optional<bool> won;
  std::string reason = std::visit(
      Overloaded{
          [&](const proto::match_result::StationDestroyed& r) {
            // `r.team` is the side that lost its station, so the viewer wins by not being on it. A
            // forfeit reads the same way, while `TimeUp` names the winner.
            if (viewer) won = *viewer != r.team;
            return fmt::format(fmt::runtime(kStationFell), team_name(other(r.team)), team_name(r.team));
          },
          [&](const proto::match_result::BothDestroyed&) { return std::string(kBothFell); },
          [&](const proto::match_result::TimeUp& r) {
            if (!r.team) return std::string(kTimeUpDraw);
            if (viewer) won = *viewer == *r.team;
            return fmt::format(fmt::runtime(kTimeUpWinner), team_name(*r.team));
          },
          [&](const proto::match_result::Forfeited& r) {
            if (viewer) won = *viewer != r.team;
            return fmt::format(fmt::runtime(kForfeit), team_name(other(r.team)), team_name(r.team));
          },
      },
      result);
  // The viewer is tested first because `won` is also empty without one; the other way round, a
  // viewer with no side would read "DRAW" after a decided match.
  std::string title = !viewer ? "MATCH OVER" : !won ? "DRAW" : *won ? "VICTORY" : "DEFEAT";
  return {std::move(title), std::move(reason)};
}

// Adds price times count over the classes on offer, so a pick whose class has no tile adds
// nothing. The price is widened first so the product is made in 64 bits.
std::uint64_t spent(const std::vector<view::ClassChoice>& classes, const FleetPicks& picks) {
  std::uint64_t sum = 0;
  for (const view::ClassChoice& tile : classes) {
    if (const auto it = picks.find(tile.class_id); it != picks.end()) {
      sum += std::uint64_t{tile.price} * it->second;
    }
  }
  return sum;
}

}  // namespace vey_client::play::screens::live
