#pragma once
// What the play root's state shows: the facts the frame's screen is chosen from, what the bare
// entry shows, and the shown match's lobby as the bare lobby reads it. Read-only views of the state,
// made once a frame (or a step) on the main thread.
//
//   const ui_step::ScreenKind kind = ui_step::screen_kind(screen_facts(state, parts));
//   parts.lobby.step(lobby_of(welcomed), welcomed.link, now);
#include "vey-client/src/play/bare_entry.hpp"
#include "vey-client/src/play/lobby/lobby.hpp"
#include "vey-client/src/play/play.hpp"
#include "vey-client/src/play/ui_step/screen.hpp"

namespace vey_client::play {

// The shown match's lobby, as the bare lobby and the bare entry read it.
[[nodiscard]] lobby::LobbyMatch lobby_of(const state::Welcomed& welcomed);

// What picks the frame's screen.
[[nodiscard]] ui_step::ScreenFacts screen_facts(const PlayState& state, const PlayParts& parts);

// What the bare entry shows: the form while no join is wanted or under way, the joining line
// until the welcome, then what the shown match's lobby calls for.
[[nodiscard]] bare_entry::BareView entry_view(PlayState& state, const PlayParts& parts);

}  // namespace vey_client::play
