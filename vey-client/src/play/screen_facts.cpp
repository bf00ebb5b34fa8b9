/*
 * Boils the play state and parts down to small values for the screens and changes neither. The
 * variant's current state decides which facts can be filled; the others keep their defaults.
 * `facts.status` points into the state, so the facts are good only until that state is replaced.
 */
#include "vey-client/src/play/screen_facts.hpp"

#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <variant>

#include "vey-client/src/play/screens/live.hpp"
#include "vey-client/src/play/screens/note_words.hpp"

namespace vey_client::play {

lobby::LobbyMatch lobby_of(const state::Welcomed& welcomed) {
  const picture::Contents& match = welcomed.shown.picture.contents;
  return lobby::LobbyMatch{match.lobby, match.viewer, match.classes, match.settings};
}

ui_step::ScreenFacts screen_facts(const PlayState& state, const PlayParts& parts) {
  ui_step::ScreenFacts facts;
  // A wanted join counts like one under way, so this can be true in any state, even `Welcomed` or
  // `Stopped`.
  facts.join = parts.wanted.has_value() || std::holds_alternative<state::Joining>(state) ||
               std::holds_alternative<state::Linked>(state);
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, state::Welcomed>) {
          facts.status = &s.shown.picture.contents.status;
          facts.seated = screens::live::seated(screens::live::LiveMatch::of(s.shown.picture.contents, nullptr));
        } else if constexpr (!std::is_same_v<S, state::Idle>) {
          // `Idle` is left out and keeps the default; any further state must have a `previous` to
          // compile here.
          facts.match_kept = s.previous.has_value();
        }
      },
      state);
  return facts;
}

bare_entry::BareView entry_view(PlayState& state, const PlayParts& parts) {
  using bare_entry::Phase;
  const bool lobby_on = parts.lobby.is_on();
  if (auto* welcomed = std::get_if<state::Welcomed>(&state)) {
    // A local handed on by pointer: the view that is returned must not keep it, or it would
    // dangle.
    const lobby::LobbyMatch lobby = lobby_of(*welcomed);
    return bare_entry::bare_view(Phase::Welcomed, std::nullopt, lobby_on, &lobby);
  }
  const bool open = !parts.wanted && (std::holds_alternative<state::Idle>(state) ||
                                      std::holds_alternative<state::Stopped>(state));
  if (!open) return bare_entry::bare_view(Phase::Joining, std::nullopt, lobby_on, nullptr);
  std::optional<std::string> note;
  // The note is worded only for the open form; while a join is wanted or running it stays in
  // `parts.screens`, unshown.
  if (parts.screens.note) note = screens::view::note_words(*parts.screens.note, parts.screens.spoke());
  return bare_entry::bare_view(Phase::Open, std::move(note), lobby_on, nullptr);
}

}  // namespace vey_client::play
