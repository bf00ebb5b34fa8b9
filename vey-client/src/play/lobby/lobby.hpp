#pragma once
// The bare lobby: after a join from the bare entry, the client takes the lobby over for the
// player. Once the match is shown it asks the spoke, through ordinary lobby actions on the link,
// for a team, as many frigates as the match's points buy, and readiness, and asks again every 5 s
// until the lobby the spoke streams back shows exactly that.
//
//   BareLobby lobby;                                   // off
//   lobby.turn_on();                                   // the bare entry's join was taken
//   lobby.step(LobbyMatch{…}, link, now);              // every play-root step while welcomed
//
//        turn_on                     the entry shows the request
//   off ─────────▶ on, not asked ◀──────────────────────────────┐
//     ▲               │ unmatched: ask, send                    │
//     │               ▼                                          │
//     └─turn_off── on, asked at t ──(whole seconds since t ≥ 5: ask again)
//
// Main thread only; the link's record queue is the one hand-off to another thread. Nothing here
// ends the session or the run: a refused request is logged at every ask and never sent, and a
// queue that takes no more drops the rest of the request until the next ask.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/src/classes.hpp"
#include "protocol/src/json.hpp"
#include "protocol/src/lobby.hpp"
#include "protocol/src/match.hpp"
#include "protocol/src/session/client.hpp"
#include "vey-client/src/play/picture/lobby.hpp"
#include "vey-client/src/play/picture/orders.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-transport/src/client/not_sent.hpp"

namespace vey_client::play::lobby {

using Instant = std::chrono::steady_clock::time_point;
using vey_protocol::ClassId;
using vey_protocol::LobbyAction;
using vey_protocol::Points;
using vey_protocol::Team;

inline constexpr std::string_view kAsks = "the bare entry asks its lobby request";
inline constexpr std::string_view kRefused = "the bare entry's lobby request was refused";
inline constexpr std::string_view kNotSent = "a lobby action wasn't sent";
// The class the bare lobby fills its fleet with, matched without regard to ASCII case.
inline constexpr std::string_view kFrigate = "frigate";
// An ask that is not yet shown by the lobby is repeated after this many whole seconds.
inline constexpr std::int64_t kAskAgainSeconds = 5;

// One pick of a fleet: a class as the match names it, and how many.
struct FleetPick {
  std::string class_name;  // "class" in JSON
  vey_protocol::NonZeroU16 count;
};

// The request the bare lobby makes; an absent field is not asked for.
struct SetLobby {
  std::optional<Team> team;
  std::optional<std::vector<FleetPick>> fleet;
  std::optional<bool> ready;
};

// A request as the match understands it: the fleet by class id.
struct LobbyWant {
  std::optional<Team> team;
  std::optional<vey_protocol::FleetCounts> fleet;
  std::optional<bool> ready;
  friend bool operator==(const LobbyWant&, const LobbyWant&) = default;
};

// Why a request cannot become lobby actions.
namespace refusal {
// A pick names no class of the match, or one the match hides (not a ship). Names the pick's text.
struct UnknownClass {
  std::string name;
  friend bool operator==(const UnknownClass&, const UnknownClass&) = default;
};
// Two picks name one class (names compare without regard to ASCII case); names the second pick.
// Checked before pricing, so a doubled hidden class is `ClassTwice`, not `UnknownClass`.
struct ClassTwice {
  std::string name;
  friend bool operator==(const ClassTwice&, const ClassTwice&) = default;
};
// Every class is offered but the fleet costs more than the budget: `cost` is none when the total
// passes 65535. A total equal to the budget is affordable.
struct Unaffordable {
  std::optional<Points> cost;
  Points points;
  friend bool operator==(const Unaffordable&, const Unaffordable&) = default;
};
// The request was fine but the link did not queue one of its actions; `lobby_want` never gives it.
struct NotSent {
  friend bool operator==(const NotSent&, const NotSent&) = default;
};
}  // namespace refusal
using LobbyRefusal = std::variant<refusal::UnknownClass, refusal::ClassTwice, refusal::Unaffordable, refusal::NotSent>;

// The match as the bare lobby reads it, borrowed from the shown match's picture for one step.
struct LobbyMatch {
  const picture::Lobby& lobby;
  vey_protocol::PlayerId viewer;
  const vey_protocol::ShownClasses& classes;
  const vey_protocol::MatchSettings& settings;
};

// The id of the first shown class whose name equals `text` without regard to ASCII case, hidden
// classes included; none without one.
[[nodiscard]] std::optional<ClassId> shown_class(const vey_protocol::ShownClasses& classes, std::string_view text);

// How many frigates the budget buys at the first class named "frigate" (any ASCII case, exactly
// those 7 letters); 0 when there is none, it is hidden, or its price is 0. Later classes of that
// name are not looked at.
[[nodiscard]] std::uint16_t frigates(const vey_protocol::ShownClasses& classes,
                                     const vey_protocol::MatchSettings& settings);

// The request by class id, checked against the match: every pick shown, none twice, the fleet
// priced within the budget.
[[nodiscard]] std::expected<LobbyWant, LobbyRefusal> lobby_want(const SetLobby& request,
                                                                const vey_protocol::ShownClasses& classes,
                                                                const vey_protocol::MatchSettings& settings);

// The lobby actions of a want, in the order team, fleet, ready, for the present wants only.
[[nodiscard]] std::vector<LobbyAction> lobby_actions(const LobbyWant& want);

// Whether the player's lobby entry already shows the want; absent wants match anything, and a
// seat without a team never matches a wanted team.
[[nodiscard]] bool shows(const vey_protocol::LobbyPlayer& entry, const LobbyWant& want);

// The team the bare lobby asks for: the viewer's own when its seat carries one; otherwise Alpha
// when fewer of the others sit on Alpha than on Bravo, else Bravo (ties included).
[[nodiscard]] Team wanted_team(const picture::Lobby& lobby, vey_protocol::PlayerId viewer);

// Logs the warning for an action the link did not queue, and gives `NotSent`.
[[nodiscard]] LobbyRefusal not_sent(vey_transport::client::NotSent why);

// Hands the actions to the link in order, each as a lobby-action record. The first one the link
// does not queue is logged (`kNotSent`) and ends the request: the rest are dropped.
template <picture::orders::RecordLink Link>
[[nodiscard]] std::expected<void, LobbyRefusal> send_lobby(Link& link, std::span<const LobbyAction> actions) {
  for (const LobbyAction& action : actions) {
    VEY_TRY(link.send(vey_protocol::session::client_record::Lobby{action}), not_sent);
  }
  return {};
}

class BareLobby {
 public:
  [[nodiscard]] bool is_on() const { return on_; }
  // The time of the last ask that the lobby has not shown yet; none while off or not asked.
  [[nodiscard]] std::optional<Instant> asked() const { return asked_; }
  void turn_on() {
    on_ = true;
    asked_.reset();
  }
  void turn_off() {
    on_ = false;
    asked_.reset();
  }

  // The lobby actions to send at `now`, or none: off, the viewer out of the lobby or in play,
  // the request already shown (which clears the last ask), an ask less than 5 whole seconds old,
  // or a request the match refuses (logged). An ask is logged with its request.
  [[nodiscard]] std::optional<std::vector<LobbyAction>> due(const LobbyMatch& match, Instant now);

  // One step while the match is shown: the due actions go to the link.
  template <picture::orders::RecordLink Link>
  void step(const LobbyMatch& match, Link& link, Instant now) {
    if (auto actions = due(match, now)) {
      // A drop was logged where it happened; the next ask sends the whole request again.
      (void)send_lobby(link, *actions);
    }
  }

 private:
  bool on_ = false;
  std::optional<Instant> asked_;
};

// The JSON and debug forms.
inline auto describe(const FleetPick& pick) {
  using namespace vey_common::error::describing;
  return record("FleetPick", field("class", pick.class_name), field("count", pick.count.value()));
}
inline auto describe(const SetLobby& request) {
  using namespace vey_common::error::describing;
  return record("SetLobby", field("team", request.team), field("fleet", request.fleet), field("ready", request.ready));
}
namespace refusal {
inline auto describe(const UnknownClass& r) {
  using namespace vey_common::error::describing;
  return variant("UnknownClass", field("name", r.name));
}
inline auto describe(const ClassTwice& r) {
  using namespace vey_common::error::describing;
  return variant("ClassTwice", field("name", r.name));
}
inline auto describe(const Unaffordable& r) {
  using namespace vey_common::error::describing;
  return variant("Unaffordable", field("cost", r.cost), field("points", r.points));
}
inline auto describe(const NotSent&) { return vey_common::error::describing::unit_variant("NotSent"); }
}  // namespace refusal

}  // namespace vey_client::play::lobby
