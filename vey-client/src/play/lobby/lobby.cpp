/*
 * Works out what the bare entry wants from the lobby and when to ask for it. At each step due
 * rebuilds the request from the shown match, lobby_want resolves it to class ids and prices it,
 * and shows compares it with the viewer's entry. If they differ and the last ask is old enough,
 * lobby_actions turns it into actions for the link. Nothing of the request is kept between steps;
 * only the on switch and the time of the last ask are.
 */
#include "vey-client/src/play/lobby/lobby.hpp"

#include <algorithm>
#include <utility>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play::lobby");

namespace vey_client::play::lobby {

namespace {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Texts of different lengths are never equal, and bytes outside A to Z must match exactly.
bool ascii_case_equal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The text of the first pick that names `id`.
const std::string& pick_naming(const std::vector<FleetPick>& picks, const std::vector<std::optional<ClassId>>& ids,
                               ClassId id) {
  // Relies on ids holding one entry per pick in the same order, which is why lobby_want sorts its
  // pairs but never ids.
  for (std::size_t i = 0; i < picks.size(); ++i) {
    if (ids[i] == id) return picks[i].class_name;
  }
  // `priced` only names classes of the fleet, and every class of the fleet came from a pick.
  return picks.front().class_name;
}

}  // namespace

std::optional<ClassId> shown_class(const vey_protocol::ShownClasses& classes, std::string_view text) {
  for (const auto& [id, shown] : classes.iter()) {
    if (ascii_case_equal(shown.name.text(), text)) return id;
  }
  return std::nullopt;
}

std::uint16_t frigates(const vey_protocol::ShownClasses& classes, const vey_protocol::MatchSettings& settings) {
  const std::optional<ClassId> id = shown_class(classes, kFrigate);
  if (!id) return 0;
  const std::optional<Points> price = settings.price(*id, *classes.find(*id));
  // A price of 0 has to leave here, before it becomes the divisor below.
  if (!price || *price == 0) return 0;
  // The division rounds down so the fleet stays within the budget: 100 points at 30 each give 3
  // frigates for 90.
  return static_cast<std::uint16_t>(settings.budget / *price);
}

std::expected<LobbyWant, LobbyRefusal> lobby_want(const SetLobby& request, const vey_protocol::ShownClasses& classes,
                                                  const vey_protocol::MatchSettings& settings) {
  // Without a fleet there is nothing to look up or price, so team and readiness pass through
  // unchecked.
  if (!request.fleet) return LobbyWant{request.team, std::nullopt, request.ready};
  const std::vector<FleetPick>& picks = *request.fleet;
  std::vector<std::optional<ClassId>> ids;
  std::vector<vey_protocol::FleetCounts::Entry> pairs;
  for (const FleetPick& pick : picks) {
    const std::optional<ClassId> id = shown_class(classes, pick.class_name);
    if (!id) return std::unexpected(refusal::UnknownClass{pick.class_name});
    // Compares ids, not texts, so "Frigate" and "FRIGATE" count as one class. It must come before
    // the map is built, because value() below counts on distinct ids.
    if (std::ranges::any_of(pairs, [&](const auto& pair) { return pair.first == *id; })) {
      return std::unexpected(refusal::ClassTwice{pick.class_name});
    }
    ids.push_back(id);
    pairs.emplace_back(*id, pick.count);
  }
  std::ranges::sort(pairs, [](const auto& a, const auto& b) { return a.first < b.first; });
  // Distinct ids of at most 16 shown classes always make a class map.
  vey_protocol::FleetCounts fleet = vey_protocol::FleetCounts::make(std::move(pairs)).value();
  const auto price = vey_protocol::priced(fleet, classes, settings);
  if (!price) {
    return std::unexpected(std::visit(
        [&](const auto& why) -> LobbyRefusal {
          using Why = std::decay_t<decltype(why)>;
          // The refusal carries only a class id, so the text the request used is looked up again
          // for the message.
          if constexpr (std::is_same_v<Why, vey_protocol::price_refusal::NotOffered>) {
            return refusal::UnknownClass{pick_naming(picks, ids, why.class_id)};
          } else if constexpr (std::is_same_v<Why, vey_protocol::Unaffordable>) {
            return refusal::Unaffordable{why.cost, why.points};
          } else {
            // The remaining refusal is reported without a total, so the points are taken from the
            // settings.
            return refusal::Unaffordable{std::nullopt, settings.budget};
          }
        },
        price.error()));
  }
  return LobbyWant{request.team, std::move(fleet), request.ready};
}

std::vector<LobbyAction> lobby_actions(const LobbyWant& want) {
  std::vector<LobbyAction> actions;
  if (want.team) actions.emplace_back(vey_protocol::lobby_action::ChooseTeam{*want.team});
  if (want.fleet) actions.emplace_back(vey_protocol::lobby_action::ChooseFleet{*want.fleet});
  // Tests whether readiness was asked for, not its value: a wanted false is sent as Ready{false}.
  if (want.ready) actions.emplace_back(vey_protocol::lobby_action::Ready{*want.ready});
  return actions;
}

bool shows(const vey_protocol::LobbyPlayer& entry, const LobbyWant& want) {
  // An empty team from the seat compares unequal to a wanted one.
  if (want.team && picture::seat_team(entry.seat) != want.team) return false;
  if (want.fleet && entry.fleet != *want.fleet) return false;
  return !want.ready || entry.ready == *want.ready;
}

Team wanted_team(const picture::Lobby& lobby, vey_protocol::PlayerId viewer) {
  // Keeping a team already held stops the request from switching sides as other players come and
  // go.
  if (const auto own = lobby.find(viewer); own != lobby.end()) {
    if (const auto team = picture::seat_team(own->second.seat)) return *team;
  }
  std::size_t alpha = 0;
  std::size_t bravo = 0;
  for (const auto& [id, player] : lobby) {
    if (id == viewer) continue;
    const auto team = picture::seat_team(player.seat);
    if (team == Team::Alpha) ++alpha;
    if (team == Team::Bravo) ++bravo;
  }
  // With 1 on Alpha and 2 on Bravo this gives Alpha; with 2 on each it gives Bravo.
  return alpha < bravo ? Team::Alpha : Team::Bravo;
}

LobbyRefusal not_sent(vey_transport::client::NotSent why) {
  VEY_WARN(kNotSent, "not_sent"_f = vey_common::error::json(why));
  return refusal::NotSent{};
}

std::optional<std::vector<LobbyAction>> BareLobby::due(const LobbyMatch& match, Instant now) {
  if (!on_ || match.lobby.empty()) return std::nullopt;
  const auto own = match.lobby.find(match.viewer);
  if (own == match.lobby.end()) return std::nullopt;
  const vey_protocol::LobbyPlayer& entry = own->second;
  // Seated in play or respawning: the lobby is not the player's to change.
  if (std::holds_alternative<vey_protocol::seat::Playing>(entry.seat) ||
      std::holds_alternative<vey_protocol::seat::Respawning>(entry.seat)) {
    return std::nullopt;
  }
  SetLobby request{.team = wanted_team(match.lobby, match.viewer), .fleet = std::nullopt, .ready = std::nullopt};
  // With no affordable frigate only the team is asked for, so the player is not made ready without
  // a fleet. The count must be above 0 for NonZeroU16.
  if (const std::uint16_t count = frigates(match.classes, match.settings); count > 0) {
    request.fleet = std::vector<FleetPick>{{std::string(kFrigate), *vey_protocol::NonZeroU16::make(count)}};
    request.ready = true;
  }
  auto want = lobby_want(request, match.classes, match.settings);
  // Checked before the wait, so a request that is met forgets its ask; if the entry later stops
  // matching, the next step asks at once.
  if (want && shows(entry, *want)) {
    asked_.reset();
    return std::nullopt;
  }
  // The cast drops the fraction: 4.9 s counts as 4 and still waits, 5.0 s asks again.
  if (asked_ && std::chrono::duration_cast<std::chrono::seconds>(now - *asked_).count() < kAskAgainSeconds) {
    return std::nullopt;
  }
  // Set before the refusal check, so a refused request also waits and is logged once per ask
  // instead of at every step.
  asked_ = now;
  VEY_INFO(kAsks, "request"_f = vey_common::error::json(request));
  if (!want) {
    VEY_WARN(kRefused, "refusal"_f = vey_common::error::json(want.error()));
    return std::nullopt;
  }
  return lobby_actions(*want);
}

}  // namespace vey_client::play::lobby
