#pragma once
// What the screens ask for while they paint, applied in order once the frame's UI is finished:
// clicks never change state while painting. This file holds the acts and what applying them needs
// below the play root: the fleet as the wire takes it, the lobby action on the session's link, the
// link handed to the opener and the feedback note's save. The play root applies the list
// (`Play::screen_act`).
//
//   ScreenActs acts;                                  // kept across frames, emptied after each
//   acts.push_back(act::SetFleet{picks});             // a painter
//   for (ScreenAct& a : acts) play.screen_act(parts, window, pass, a);
//
// Every log event here has the target "vey_client::play::screens::acts". Main thread only.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/src/class_map.hpp"
#include "protocol/src/json.hpp"
#include "protocol/src/lobby.hpp"
#include "protocol/src/session/client.hpp"
#include "protocol/src/teams.hpp"
#include "vey-client/src/os/linux/open_with.hpp"
#include "vey-client/src/play/graphics/level.hpp"
#include "vey-client/src/play/picture/orders.hpp"
#include "vey-client/src/play/screens/paint_state.hpp"
#include "vey-client/src/play/screens/store.hpp"
#include "vey-client/src/play/window_mode/window_mode.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

namespace vey_client::play::screens {

inline constexpr std::string_view kNoSession = "a lobby action came with no session joined, so it wasn't sent";
inline constexpr std::string_view kActionNotSent = "a lobby action wasn't sent";
inline constexpr std::string_view kTooManyClasses = "the fleet has more classes than a fleet holds, so it wasn't sent";
inline constexpr std::string_view kLinkDidNotOpen = "the link didn't open";
inline constexpr std::string_view kFeedbackSaved = "the feedback was saved";
inline constexpr std::string_view kLeavePoisoned = "the leave's goodbye found the open link's lock poisoned";
inline constexpr std::string_view kFeedbackNotSaved = "the feedback was not saved";
// The link the feedback form's "feedback on Discord" button opens.
inline constexpr std::string_view kFeedbackLink = "https://discord.gg/korvane-playtest";
// Shown by the feedback form once the opener could not start, with the link.
inline constexpr std::string_view kLinkFailed = "Your browser didn't open. The channel is at {}.";

// The acts, in this order (`index()` is the act's number).
namespace act {
struct Play {
  std::string name;  // the name field's text when it was pressed
};
struct CancelJoin {};
struct JoinSide {
  vey_protocol::Team team;
};
struct SetFleet {
  FleetPicks picks;
};
struct Ready {
  bool ready;
};
struct Leave {};
struct Quit {};
struct PlayerSettings {
  ui::settings::UiSettings settings;
};
struct SetGraphics {
  graphics::Graphics level;
};
struct SetWindowMode {
  window_mode::WindowMode mode;
};
struct SaveFeedback {
  std::string text;
};
struct OpenLink {
  std::string link;
};
}  // namespace act
using ScreenAct = std::variant<act::Play, act::CancelJoin, act::JoinSide, act::SetFleet, act::Ready, act::Leave,
                               act::Quit, act::PlayerSettings, act::SetGraphics, act::SetWindowMode,
                               act::SaveFeedback, act::OpenLink>;
using ScreenActs = std::vector<ScreenAct>;

// The picks as a fleet the wire takes: the classes with ships, ascending; none with more than 16.
[[nodiscard]] std::optional<vey_protocol::FleetCounts> fleet_of(const FleetPicks& picks);

// Hands one lobby action to the session's link; `link` is none without a joined session. What
// is not sent is logged (`kNoSession` with the action, `kActionNotSent` with why) and dropped.
template <picture::orders::RecordLink Link>
void lobby_action(Link* link, const vey_protocol::LobbyAction& action) {
  VEY_LOG_TARGET("vey_client::play::screens::acts");
  if (link == nullptr) {
    VEY_WARN(kNoSession, "action"_f = vey_common::error::debug_text(action));
    return;
  }
  auto queued = link->send(vey_protocol::session::client_record::Lobby{action});
  if (!queued) VEY_WARN(kActionNotSent, "not_sent"_f = vey_common::error::json(queued.error()));
}

// The fleet act: a fleet `fleet_of` refuses is logged with the picks (`kTooManyClasses`) and not sent.
template <picture::orders::RecordLink Link>
void set_fleet(Link* link, const FleetPicks& picks) {
  VEY_LOG_TARGET("vey_client::play::screens::acts");
  auto fleet = fleet_of(picks);
  if (!fleet) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> listed;
    for (const auto& [id, count] : picks) listed.emplace_back(id.value, count);
    VEY_WARN(kTooManyClasses, "picks"_f = vey_common::error::json(listed));
    return;
  }
  lobby_action(link, vey_protocol::LobbyAction{vey_protocol::lobby_action::ChooseFleet{std::move(*fleet)}});
}

// Starts `opener` with `link`; false, logged with the start's error, when it could not start.
[[nodiscard]] bool open_with(os::linux::Openers& openers, std::string_view opener, std::string_view link);

// The end of a feedback save: logged either way. A note that was not saved goes back into the
// feedback field when the player has not typed a new one, and the field no longer shows it sent.
void feedback_saved(PaintState& paint, std::string text,
                    const std::expected<std::filesystem::path, store::FeedbackNotWritten>& saved);

}  // namespace vey_client::play::screens
