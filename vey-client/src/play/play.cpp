#include "vey-client/src/play/play.hpp"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "vey-client/src/inner_app/failures.hpp"
#include "vey-client/src/play/session/spoke_address.hpp"
#include "vey-common/src/error/error.hpp"

// The play root by job: here the lasting parts, the bare-entry switch and the state; the step and
// the join asks in step.cpp, the join task's answer and the session's events in receive.cpp, the
// UI frame in ui_frame.cpp, the draw and what follows a drawn frame in draw.cpp, the screens' part
// in screen_step.cpp, and what the state shows the screens and the bare entry in screen_facts.cpp.

namespace vey_client::play {

InnerAppFailure spawn_failure(vey_common::isolation::SpawnError error) {
  return inner_app::failure::Exit{decide::ErrorExit::unexpected(vey_common::error::escalate(std::move(error)))};
}

PlayParts PlayParts::make(PlayStart start) {
  std::string spoke = session::default_spoke();
  screens::Screens screens(spoke, start.assets_folder, start.successor);
  return PlayParts{
      .governor = governor::Governor::make({}, start.starting, governor::kTargetFps),
      .runtime = std::move(start.runtime),
      .assets = std::nullopt,
      .assets_folder = std::move(start.assets_folder),
      .data_folder = std::move(start.data_folder),
      .spoke = std::move(spoke),
      .settings = std::move(start.settings),
      .losses = rejoin::RecentLosses(start.seed),
      .screens = std::move(screens),
      .wanted = std::nullopt,
      .verdict = std::nullopt,
      .decode_time = {},
      .lobby = {},
      .transport = std::move(start.transport),
      .bare_entry_on = bare_entry_switch(),
  };
}

bool bare_entry_switch() {
  static const bool on = [] {
    const char* value = std::getenv("VEY_BARE_ENTRY");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return on;
}

void Play::become(PlayState next) {
  std::visit([this](auto&& value) { state_.emplace<std::decay_t<decltype(value)>>(std::move(value)); }, std::move(next));
}

void Play::offer(const PlayParts& parts, ui::pass::UiPass& pass, const ui::pass::UiInput& input) {
  Shown* match = shown();
  const bool held = match != nullptr && match->ui.holds_pointer();
  if (pass.take(input, held)) return;
  if (match == nullptr) return;
  // A release still reaches the match: a key held down as the menu opened is let go there.
  const auto* key = std::get_if<ui::pass::KeyChanged>(&input);
  if (key != nullptr && key->down && parts.screens.paint.modal()) return;
  match->ui.input(input);
}

Shown* Play::shown() {
  return std::visit(
      [](auto& s) -> Shown* {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, state::Welcomed>) {
          return &s.shown;
        } else if constexpr (std::is_same_v<S, state::Idle>) {
          return nullptr;
        } else {
          return s.previous ? &s.previous->shown : nullptr;
        }
      },
      state_);
}

bool Play::session_under_way(const PlayParts& parts) const {
  return parts.wanted || std::holds_alternative<state::Joining>(state_) ||
         std::holds_alternative<state::Linked>(state_) || std::holds_alternative<state::Welcomed>(state_);
}

}  // namespace vey_client::play
