#pragma once
// The frame's copies that the screens paint from: the main menu's note, and the views of the
// menu, the connecting screen, the lobby and the match end. Made once a frame; painters only read.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/src/ids.hpp"
#include "protocol/src/teams.hpp"
#include "vey-client/src/play/screens/paint_state.hpp"

#include "protocol/src/json.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_client::play::screens::view {

namespace note {
struct NameInUse {};
struct MatchFull {};
struct Removed {};      // the spoke removed the player
struct KeptFailing {};  // the connection kept failing
struct NoAnswer {};     // the join was cancelled after tries that found no answer
// The spoke runs another build than this client.
struct OtherBuild {
  std::string client;  // this client's build identifier
  std::string server;  // the spoke's, as its answer named it (any text)
};

[[nodiscard]] inline auto describe(const NameInUse&) { return vey_common::error::describing::unit_variant("NameInUse"); }
[[nodiscard]] inline auto describe(const MatchFull&) { return vey_common::error::describing::unit_variant("MatchFull"); }
[[nodiscard]] inline auto describe(const Removed&) { return vey_common::error::describing::unit_variant("Removed"); }
[[nodiscard]] inline auto describe(const KeptFailing&) {
  return vey_common::error::describing::unit_variant("KeptFailing");
}
[[nodiscard]] inline auto describe(const NoAnswer&) { return vey_common::error::describing::unit_variant("NoAnswer"); }
[[nodiscard]] inline auto describe(const OtherBuild& n) {
  using namespace vey_common::error::describing;
  return variant("OtherBuild", field("client", n.client), field("server", n.server));
}
}  // namespace note

using Note =
    std::variant<note::NameInUse, note::MatchFull, note::Removed, note::KeptFailing, note::OtherBuild, note::NoAnswer>;

struct MenuView {
  std::string address;
  std::optional<std::string> settings_problem;  // while the defaults stand in for an unread file
  std::optional<Note> note;
  bool restarted = false;
};

struct ConnectingView {
  std::string address;
  std::string name;
  std::uint32_t tries = 0;
};

// The lobby's clock: no match that concerns it, a match of others (seconds left; none while it
// starts), or the viewer's own match starting in whole seconds.
namespace lobby_clock {
struct NoMatch {};
struct MatchOn {
  std::optional<std::uint64_t> remaining;
};
struct StartsIn {
  std::uint64_t seconds;
};
}  // namespace lobby_clock
using LobbyClock = std::variant<lobby_clock::NoMatch, lobby_clock::MatchOn, lobby_clock::StartsIn>;

struct LobbyRow {
  std::string name;
  std::uint16_t cost = 0;  // 0 for a fleet with a class not offered or a sum past 65535
  bool ready = false;
  bool connected = true;
  bool you = false;
  bool next_match = false;
  std::optional<vey_protocol::Team> team;
};

struct ClassChoice {
  std::string name;
  std::optional<std::vector<std::array<float, 2>>> outline;  // the hull seen from above, when loaded
  std::optional<float> length_m;                            // when the body is loaded
  ClassId class_id;  // its place among the shown classes, the station counted
  std::uint16_t price = 0;
};

struct LobbyView {
  std::string address;
  std::vector<LobbyRow> rows;  // by player id
  std::vector<ClassChoice> classes;
  std::optional<std::pair<std::string, std::string>> last_match;  // title, reason
  LobbyClock clock = lobby_clock::NoMatch{};
  FleetPicks picks;  // the viewer's fleet as the server last told it
  std::uint16_t side_size = 0;
  std::uint16_t budget = 0;
  bool ready = false;
  bool preparing = false;
  std::optional<vey_protocol::Team> team;
};

struct ScoreRow {
  std::string name;
  std::uint64_t damage = 0;
  std::uint32_t kills = 0;
  std::uint32_t assists = 0;
  std::uint32_t lost = 0;
  bool you = false;
};

struct EndView {
  std::string title;
  std::string reason;
  std::array<std::pair<vey_protocol::Team, std::vector<ScoreRow>>, 2> tables;  // left, right
  std::uint64_t back_in = 0;  // whole seconds until the lobby
};

// The in-match corner's view: the frame rate of the last second, and the in-match top bar's
// rectangle as the last panel pass drew it (none when it drew none).
struct CornerView {
  std::optional<float> fps;
  std::optional<Rect> top;
};

namespace shown {
struct Menu {
  MenuView view;
};
struct Connecting {
  ConnectingView view;
};
struct Reconnecting {};
struct Lobby {
  LobbyView view;
};
struct End {
  EndView view;
};
struct Match {
  CornerView view;
};
}  // namespace shown
// The frame's screen.
using Shown = std::variant<shown::Menu, shown::Connecting, shown::Reconnecting, shown::Lobby, shown::End, shown::Match>;

}  // namespace vey_client::play::screens::view
