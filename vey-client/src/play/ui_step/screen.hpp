#pragma once
// Which screen a frame shows, and whether the in-match UI runs under it.
//
//   const ScreenKind kind = screen_kind({.join = …, .match_kept = …, .status = &contents.status, .seated = …});
//   if (match_ui_runs(kind)) …                       // else its queued inputs are dropped
//   if (covers_picture(kind)) …                      // the match's view is not drawn
//
//   no session, no join wanted; or rejoining stopped   → Menu
//   a join wanted or under way, no earlier match kept  → Connecting
//   a join wanted or under way, the lost match kept    → Reconnecting
//   a match open: waiting or counting down             → Lobby
//                 running, the viewer seated on a team → Match (else Lobby)
//                 over                                 → End
#include <cstdint>

#include "protocol/src/match.hpp"

namespace vey_client::play::ui_step {

enum class ScreenKind : std::uint8_t { Menu, Connecting, Reconnecting, Lobby, Match, End };

struct ScreenFacts {
  bool join = false;        // a join is wanted or under way (joining, or linked before the welcome)
  bool match_kept = false;  // the match of a lost session is still on screen
  // The open match picture's status; null without a welcomed match.
  const vey_protocol::MatchStatus* status = nullptr;
  bool seated = false;  // the viewer holds a seat in the match: playing or respawning
};

[[nodiscard]] ScreenKind screen_kind(const ScreenFacts& facts);

// The in-match UI runs under the match screen and under the reconnecting panel; every other
// screen hides the match, and the inputs queued for it are dropped.
[[nodiscard]] constexpr bool match_ui_runs(ScreenKind kind) {
  return kind == ScreenKind::Match || kind == ScreenKind::Reconnecting;
}

// The main menu and the connecting screen paint an opaque ground over the whole window: a match
// kept under them (the lost one, after rejoining stopped) would be drawn for nobody to see.
[[nodiscard]] constexpr bool covers_picture(ScreenKind kind) {
  return kind == ScreenKind::Menu || kind == ScreenKind::Connecting;
}

}  // namespace vey_client::play::ui_step
