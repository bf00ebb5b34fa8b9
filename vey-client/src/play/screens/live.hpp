#pragma once
// The joined session's screens' views, made once a frame from the match picture: the lobby (its
// rows, class tiles, clock and the one automatic side pick) and the match end with its score
// tables; the viewer's seat, which the screen is chosen by; and the words of a match result.
//
//   const LiveMatch match = LiveMatch::of(picture.contents, &assets.tables);
//   if (seated(match)) …                                   // one of the facts the screen is chosen by
//   view::LobbyView lobby = lobby_view(match, render_time, screens, acts);   // may push a JoinSide
//
// Main thread only; nothing here touches the link. The view is the frame's copy.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "protocol/src/lobby.hpp"
#include "protocol/src/match.hpp"
#include "vey-client/src/play/picture/asset_tables.hpp"
#include "vey-client/src/play/picture/lobby.hpp"
#include "vey-client/src/play/picture/picture.hpp"
#include "vey-client/src/play/screens/acts.hpp"
#include "vey-client/src/play/screens/screens.hpp"
#include "vey-client/src/play/screens/view.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::screens::live {

using vey_protocol::PlayerId;
using vey_render::view::RenderTime;

// The match as the screens read it, borrowed from the picture for one frame.
struct LiveMatch {
  const picture::Lobby& lobby;
  PlayerId viewer;
  const vey_protocol::ShownClasses& classes;
  const vey_protocol::MatchSettings& settings;
  const vey_protocol::MatchStatus& status;
  const picture::MatchEnd& ended;  // the last ended match, when its result is present
  const std::map<PlayerId, vey_protocol::Score>& scores;
  const picture::AssetTables* tables;  // hull outlines and bodies; none before the assets load

  [[nodiscard]] static LiveMatch of(const picture::Contents& contents, const picture::AssetTables* tables) {
    return LiveMatch{contents.lobby,  contents.viewer, contents.classes, contents.settings, contents.status,
                     contents.ended,  contents.scores, tables};
  }
};

// The time from `now` to `tick`: ticks × 50 ms (at most 2^32 − 1 ticks) less the fraction's share
// of a tick; zero when the tick is reached or there is no render time.
[[nodiscard]] std::chrono::nanoseconds until(std::uint64_t tick, std::optional<RenderTime> now);

// Whether the viewer holds a seat in the match (playing or respawning): a side only chosen, or
// ships still owned, is no seat.
[[nodiscard]] bool seated(const LiveMatch& match);

// The lobby screen's view, for the frame whose screen the play root chose to be the lobby. The
// first lobby view after a welcome that armed the side pick spends it, and pushes one `JoinSide` (to
// the side with fewer players, Bravo on a tie) when the viewer has no side.
[[nodiscard]] view::LobbyView lobby_view(const LiveMatch& match, std::optional<RenderTime> now, Screens& screens,
                                         ScreenActs& acts);

// The match end at tick `at` with `result`, seen at `now`.
[[nodiscard]] view::EndView end_view(const LiveMatch& match, std::uint64_t at, const vey_protocol::MatchResult& result,
                                     std::optional<RenderTime> now);

// The title ("VICTORY", "DEFEAT", "DRAW", or "MATCH OVER" without a side) and the reason.
[[nodiscard]] std::pair<std::string, std::string> result_words(std::optional<vey_protocol::Team> viewer,
                                                               const vey_protocol::MatchResult& result);

// The points the picks spend at the tiles' prices, summed in 64 bits: 16 classes of 65535 ships at
// 65535 points each still give their true sum.
[[nodiscard]] std::uint64_t spent(const std::vector<view::ClassChoice>& classes, const FleetPicks& picks);

}  // namespace vey_client::play::screens::live
