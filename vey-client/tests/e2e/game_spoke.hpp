#pragma once
// The stand-in spoke of the end-to-end run, on 127.0.0.1 and a port the system picks, which the
// program's test build reads from VEY_E2E_SPOKE_PORT: the transport tests' spoke (open
// exchange, handshake with the test key, admission of every join) playing a small match server.
// On each join it takes the player's name from the opening record and sends a lobby record, the
// welcome, the lobby, the clock rate and the bit rate; it reflects the client's lobby actions into
// the viewer's entry, and once the viewer is ready runs one match and ends it, then returns to a
// lobby whose readiness is cleared. A held match instead runs until the run ends, with two frigates
// of the viewer's holding and an enemy frigate before its home station, where the camera starts;
// the spoke reads the orders and camera views the client sends. In a fight the frigates are armed
// and the spoke answers every order: applied, with the ship's standing orders after it, a lock or
// an unlock with the pair's lock, lasers opening fire with a beam shot and missiles with a launch.
//
//   GameSpoke spoke;                         // before the program starts
//   spoke.wait_for([&] { return spoke.state().welcomes >= 1; });
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol/tests/record_writer.hpp"
#include "vey-client/tests/e2e/server_records.hpp"
#include "vey-transport/tests/support/spoke.hpp"

namespace vey_client::e2e {

namespace transport = vey_transport::testing;
using transport::GroupBytes;

inline constexpr std::uint64_t kViewer = 7;  // the player the stand-in admits
inline constexpr std::uint32_t kServerBitrate = 4'000'000;
inline constexpr std::uint16_t kRealTimeRate = 0xffff;  // ticks at real time
inline constexpr std::uint64_t kMatchTicks = 100;
inline constexpr std::uint64_t kHeldMatchTicks = 72'000;  // the clock a held match shows: an hour
inline constexpr auto kMatchRuns = std::chrono::seconds(2);
// The end screen is held this long before the lobby returns, long enough to be looked at.
inline constexpr auto kEndShown = std::chrono::seconds(5);
inline constexpr std::uint64_t kFirstShip = 100;
inline constexpr std::int64_t kShipSpacing = 4096;  // wire units
inline constexpr std::int64_t kShipDistance = -65536;
inline constexpr std::int64_t kWirePerMetre = 16;

// The held match, in metres from the viewer's home station: its two frigates 6 km apart across the
// starting camera's view (the second on the right), and an enemy frigate nearer the camera, all
// 500 m above the station's plane.
inline constexpr std::int64_t kHeldHeightM = 500;
inline constexpr std::array<std::array<std::int64_t, 3>, 2> kHeldOwnM{{{3000, kHeldHeightM, 0}, {-3000, kHeldHeightM, 0}}};
inline constexpr std::array<std::int64_t, 3> kHeldEnemyM{0, kHeldHeightM, -3000};
inline constexpr std::uint64_t kEnemyShip = 150;
// The first missile a fight's launches number.
inline constexpr std::uint64_t kFirstMissile = 600;

// The others of the lobby: two on Alpha, one on Bravo, all ready.
inline std::vector<LobbyEntry> others() {
  return {{.player = 8, .name = "Ana", .ready = true, .fleet = {}, .seat = proto::seat::Lobby{proto::Team::Alpha}},
          {.player = 9, .name = "Bo", .ready = true, .fleet = {}, .seat = proto::seat::Lobby{proto::Team::Alpha}},
          {.player = 10, .name = "Cy", .ready = true, .fleet = {}, .seat = proto::seat::Lobby{proto::Team::Bravo}}};
}

enum class MatchPhase { Lobby, Running, Ended, Over };

// What the spoke saw and did, as the test reads it.
struct GameState {
  int welcomes = 0;
  std::vector<std::string> names;                 // from each join's opening record
  std::vector<proto::LobbyAction> actions;        // reflected, in order
  LobbyEntry viewer{.player = kViewer, .name = {}};
  MatchPhase phase = MatchPhase::Lobby;
  int matches = 0;
  int ships = 0;  // the viewer's ships the match started with
  int ready_after_match = 0;  // Ready actions taken after the match returned to the lobby
  // In a fight: the orders answered, and the lock, beam and launch records that followed them, in
  // the order sent.
  std::vector<proto::OrderAnswer> answers;
  std::vector<proto::StreamRecord> fire;
};

struct GameOptions {
  std::optional<std::string> build;  // the open answer's build id; this build's when none
  bool run_match = true;             // once the viewer is ready
  // Payloads of records that the client's arrival reports have not shown for this long go again;
  // zero: never (a loss-free path needs none).
  transport::SpokeClock::duration resend{};
  // The end screen stays until the test calls `release_end`, not for `kEndShown`: a test that
  // looks at it must not race the spoke's clock on a slow machine.
  bool hold_end = false;
  // With `run_match`: the match is the held one, which never ends while the program runs.
  bool held_match = false;
  // With `held_match`: the frigates are armed and every order is answered (see above).
  bool fight = false;
};

class GameSpoke {
 public:
  explicit GameSpoke(GameOptions options = {})
      : run_match_(options.run_match),
        hold_end_(options.hold_end),
        held_match_(options.held_match),
        fight_(options.fight),
        spoke_(transport::SpokeOptions{.build = std::move(options.build),
                                       .decoy_admission = false,
                                       .keep_alive = std::chrono::milliseconds(50),
                                       .keep_alive_ticks = true,
                                       .resend = options.resend,
                                       .answer = [this](const transport::OpenedDatagram& d, bool opening, std::uint64_t tick) {
                                         return answer(d, opening, tick);
                                       }}) {}

  transport::StandInSpoke& spoke() { return spoke_; }
  [[nodiscard]] GameState state() const {
    std::lock_guard lock(mutex_);
    return state_;
  }
  // With `hold_end`: the lobby returns at the next answer.
  void release_end() {
    std::lock_guard lock(mutex_);
    end_released_ = true;
  }

  // The orders the client sent, each once (a record goes again until its arrival is reported), in
  // the order of their sequence numbers.
  [[nodiscard]] std::vector<proto::Order> orders() const {
    std::map<std::uint64_t, proto::Order> by_sequence;
    for (const auto& datagram : spoke_.client_datagrams()) {
      if (!datagram.read) continue;
      for (const auto& [sequence, order] : datagram.read->orders) by_sequence.emplace(sequence, order.order);
    }
    std::vector<proto::Order> out;
    for (auto& [sequence, order] : by_sequence) out.push_back(std::move(order));
    return out;
  }

  // The camera views the client sent, in the order they arrived.
  [[nodiscard]] std::vector<proto::session::Camera> views() const {
    std::vector<proto::session::Camera> out;
    for (const auto& datagram : spoke_.client_datagrams()) {
      if (datagram.read && datagram.read->camera) out.push_back(*datagram.read->camera);
    }
    return out;
  }

 private:
  using Payloads = std::vector<std::vector<GroupBytes>>;

 public:
  // A match in every session (each join starts in the lobby again), not only in the first; the
  // n-th runs `lengths[n]` (the last length for every later one; none: 2 s). Set before the
  // program joins.
  void matches(bool each_session, std::vector<std::chrono::milliseconds> lengths) {
    std::lock_guard lock(mutex_);
    match_each_session_ = each_session;
    match_lengths_ = std::move(lengths);
  }

 private:
  // The running match's length.
  [[nodiscard]] transport::SpokeClock::duration match_length() const {
    if (match_lengths_.empty()) return kMatchRuns;
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(state_.matches - 1), match_lengths_.size() - 1);
    return match_lengths_[n];
  }

  Payloads answer(const transport::OpenedDatagram& datagram, bool opening, std::uint64_t newest_tick) {
    std::lock_guard lock(mutex_);
    // Every payload of this answer gets a tick of its own, never below the keep-alives': two states
    // of one thing at one tick would let a payload sent again undo the newer one where it arrives
    // later (the client applies a record of an equal tick again).
    std::uint64_t tick = newest_tick;
    const auto stamp = [&] {
      tick = stamped_ = std::max(newest_tick, stamped_ + 1);
      return tick;
    };
    Payloads out;
    const auto now = transport::SpokeClock::now();
    if (opening) {
      std::string name;
      if (datagram.read && !datagram.read->records.empty()) {
        const auto& bytes = datagram.read->records.front().second;
        name.assign(bytes.begin(), bytes.end());
      }
      state_.names.push_back(name);
      state_.viewer = LobbyEntry{.player = kViewer, .name = name};
      applied_.reset();
      if (match_each_session_) state_.phase = MatchPhase::Lobby;
      const auto lobby = others();
      out.push_back({GroupBytes{stamp(), lobby_player(lobby[0])}});
      stamp();
      out.push_back({GroupBytes{tick, welcome(tick, kViewer, proto::match_status::NotStarted{}, fight_)}});
      stamp();
      std::vector<std::uint8_t> group = lobby_player(state_.viewer);
      for (const LobbyEntry& other : lobby) append(group, lobby_player(other));
      append(group, clock_rate(kRealTimeRate));
      append(group, bitrate(kServerBitrate));
      out.push_back({GroupBytes{tick, std::move(group)}});
      ++state_.welcomes;
      return out;
    }
    if (datagram.read) {
      bool changed = false;
      for (const auto& [sequence, action] : datagram.read->lobby) {
        if (applied_ && sequence <= *applied_) continue;  // a resend of one already reflected
        applied_ = sequence;
        reflect(action);
        changed = true;
      }
      if (changed) out.push_back({GroupBytes{stamp(), lobby_player(state_.viewer)}});
      if (fight_ && state_.phase == MatchPhase::Running && has_new_order(*datagram.read)) {
        stamp();
        out.push_back({GroupBytes{tick, answer_orders(*datagram.read, tick)}});
      }
    }
    const auto team = [&] {
      const auto* lobby = std::get_if<proto::seat::Lobby>(&state_.viewer.seat);
      return lobby && lobby->team ? *lobby->team : proto::Team::Alpha;
    };
    switch (state_.phase) {
      case MatchPhase::Lobby:
        if (run_match_ && state_.viewer.ready && state_.matches < (match_each_session_ ? state_.welcomes : 1)) {
          state_.phase = MatchPhase::Running;
          ++state_.matches;
          since_ = now;
          playing_ = team();
          state_.viewer.seat = proto::seat::Playing{*playing_};
          stamp();
          std::vector<std::uint8_t> group = match_status(tick, proto::match_status::Running{
              .began = static_cast<proto::Tick>(tick),
              .ends = static_cast<proto::Tick>(tick + (held_match_ ? kHeldMatchTicks : kMatchTicks)),
              .stations = {.alpha = {.hull = 1000, .shield = 500}, .bravo = {.hull = 1000, .shield = 500}},
              .forfeit = std::nullopt});
          append(group, lobby_player(state_.viewer));
          if (held_match_) {
            append_held_ships(group, tick);
            out.push_back({GroupBytes{tick, std::move(group)}});
            break;
          }
          // The viewer's frigates, side by side in front of the origin.
          std::uint16_t number = 0;
          for (const auto& [class_id, count] : state_.viewer.fleet) {
            for (std::uint16_t i = 0; i < count; ++i) {
              ++number;
              const ShipSpec ship{.ship = kFirstShip + number, .class_id = class_id, .team = *playing_,
                                  .owner = kViewer, .number = number,
                                  .position = {static_cast<std::int64_t>(number) * kShipSpacing, 0, kShipDistance}};
              append(group, ship_appears(ship));
              append(group, ship_whole(tick, ship));
            }
          }
          state_.ships = number;
          out.push_back({GroupBytes{tick, std::move(group)}});
        }
        break;
      case MatchPhase::Running:
        if (!held_match_ && now - since_ >= match_length()) {
          state_.phase = MatchPhase::Ended;
          since_ = now;
          stamp();
          out.push_back({GroupBytes{tick, match_status(tick, proto::match_status::Ended{
                                              .at = static_cast<proto::Tick>(tick),
                                              .result = proto::match_result::TimeUp{playing_}})}});
        }
        break;
      case MatchPhase::Ended:
        if (hold_end_ ? end_released_ : now - since_ >= kEndShown) {
          state_.phase = MatchPhase::Over;
          state_.viewer.ready = false;
          state_.viewer.seat = proto::seat::Lobby{playing_};
          stamp();
          std::vector<std::uint8_t> group = match_status(tick, proto::match_status::NotStarted{});
          append(group, lobby_player(state_.viewer));
          for (LobbyEntry other : others()) {
            other.ready = false;
            append(group, lobby_player(other));
          }
          out.push_back({GroupBytes{tick, std::move(group)}});
        }
        break;
      case MatchPhase::Over:
        break;
    }
    return out;
  }

  // The held match's ships: the viewer's two frigates holding, and an enemy owned by the first
  // player of the other side.
  void append_held_ships(std::vector<std::uint8_t>& group, std::uint64_t tick) {
    const proto::Team enemy_team = *playing_ == proto::Team::Alpha ? proto::Team::Bravo : proto::Team::Alpha;
    const auto& home = kStationsM[*playing_ == proto::Team::Alpha ? 0 : 1];
    const auto wire = [&](const std::array<std::int64_t, 3>& from_home) {
      return std::array<std::int64_t, 3>{(home[0] + from_home[0]) * kWirePerMetre, (home[1] + from_home[1]) * kWirePerMetre,
                                         (home[2] + from_home[2]) * kWirePerMetre};
    };
    for (std::uint16_t number = 1; number <= kHeldOwnM.size(); ++number) {
      const ShipSpec ship{.ship = kFirstShip + number, .class_id = kFrigateClass, .team = *playing_, .owner = kViewer,
                          .number = number, .position = wire(kHeldOwnM[number - 1])};
      append(group, ship_appears(ship));
      append(group, ship_whole(tick, ship));
      append(group, standing_holding(ship.ship));
    }
    state_.ships = static_cast<int>(kHeldOwnM.size());
    const std::vector<LobbyEntry> lobby = others();
    const auto owner = std::ranges::find_if(lobby, [&](const LobbyEntry& e) {
      const auto* seat = std::get_if<proto::seat::Lobby>(&e.seat);
      return seat != nullptr && seat->team == enemy_team;
    });
    const ShipSpec enemy{.ship = kEnemyShip, .class_id = kFrigateClass, .team = enemy_team, .owner = owner->player,
                         .number = 1, .position = wire(kHeldEnemyM)};
    append(group, ship_appears(enemy));
    append(group, ship_whole(tick, enemy));
  }

  [[nodiscard]] bool has_new_order(const transport::ReadDatagram& read) const {
    return std::ranges::any_of(read.orders, [&](const auto& o) { return !answered_.contains(o.second.number); });
  }

  // Each order not answered before: its answer, then the lock or fire it starts, at `tick`.
  std::vector<std::uint8_t> answer_orders(const transport::ReadDatagram& read, std::uint64_t tick) {
    std::vector<std::uint8_t> group;
    const auto send = [&](const proto::StreamRecord& record) { proto::testing::write_record(group, record, tick); };
    for (const auto& [sequence, sent] : read.orders) {
      if (!answered_.insert(sent.number).second) continue;  // sent again before its answer arrived
      const proto::ShipId ship = sent.order.ship;
      proto::StandingOrders& standing =
          standing_.try_emplace(ship.value(), proto::StandingOrders{proto::movement::Holding{}, {}, {}, {}}).first->second;
      std::optional<proto::StreamRecord> fire;
      const proto::Command& command = sent.order.command;
      if (const auto* m = std::get_if<proto::command::Movement>(&command)) standing.movement = m->movement;
      if (const auto* f = std::get_if<proto::command::Facing>(&command)) standing.facing = f->facing;
      if (const auto* laser = std::get_if<proto::command::Laser>(&command)) {
        standing.laser = laser->target;
        if (laser->target) fire = proto::BeamShot{proto::MountRef{ship, 0}, *laser->target, false};
      }
      if (const auto* missiles = std::get_if<proto::command::Missiles>(&command)) {
        standing.missiles = missiles->engagement;
        if (const auto& e = missiles->engagement) {
          const std::uint16_t salvo = e->salvo ? e->salvo->value() : kSalvoCap;
          const auto block = proto::MissileIdBlock::make(next_missile_, salvo);
          next_missile_ += salvo;
          fire = proto::LaunchChain{proto::Launch{ship, *block, e->target, tick, 0, 0, proto::Direction{0, 0}, false},
                                    std::nullopt};
        }
      }
      if (const auto* lock = std::get_if<proto::command::Lock>(&command)) {
        fire = proto::LockChange{ship, lock->target, proto::lock_state::Held{}};
      }
      if (const auto* unlock = std::get_if<proto::command::Unlock>(&command)) {
        fire = proto::LockChange{ship, unlock->target, std::nullopt};
      }
      const proto::OrderAnswer answer{sent.number, ship, standing};
      send(answer);
      state_.answers.push_back(answer);
      if (fire) {
        send(*fire);
        state_.fire.push_back(*fire);
      }
    }
    return group;
  }

  void reflect(const proto::LobbyAction& action) {
    state_.actions.push_back(action);
    std::visit(
        [&](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, proto::lobby_action::ChooseTeam>) {
            state_.viewer.seat = proto::seat::Lobby{a.team};
          } else if constexpr (std::is_same_v<A, proto::lobby_action::ChooseFleet>) {
            state_.viewer.fleet.clear();
            for (const auto& [id, count] : a.fleet.iter()) state_.viewer.fleet.emplace_back(id.value, count.value());
          } else if constexpr (std::is_same_v<A, proto::lobby_action::Ready>) {
            state_.viewer.ready = a.ready;
            if (a.ready && state_.phase == MatchPhase::Over) ++state_.ready_after_match;
          }
        },
        action);
  }

  const bool run_match_;
  const bool hold_end_;
  const bool held_match_;
  const bool fight_;
  bool end_released_ = false;
  mutable std::mutex mutex_;
  GameState state_;
  std::optional<std::uint64_t> applied_;  // the newest lobby action's sequence reflected this session
  std::uint64_t stamped_ = 0;             // the tick of the newest payload answered
  transport::SpokeClock::time_point since_{};
  bool match_each_session_ = false;
  std::vector<std::chrono::milliseconds> match_lengths_;
  std::optional<proto::Team> playing_;
  std::set<proto::OrderNumber> answered_;                   // in a fight
  std::map<std::uint64_t, proto::StandingOrders> standing_;  // by ship, in a fight
  std::uint64_t next_missile_ = kFirstMissile;
  // Last: its thread calls `answer` until it is destroyed.
  transport::StandInSpoke spoke_;
};

}  // namespace vey_client::e2e
