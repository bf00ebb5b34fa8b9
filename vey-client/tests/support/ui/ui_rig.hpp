#pragma once
// One in-match UI over a small match, for the UI's tests: the picture fixture opened on the match
// a scenario describes, a `Ui` over it, and orders going through the session's order list to a
// stand-in link, read back by `sent` as exact `Order`s. Ships are drawn where the scenario or a
// test puts them and stand on the orders a test gives.
//
//   UiRig rig{command_match()};                   // frigates 1 to 6, drawn 1 km apart
//   rig.stands(1, proto::movement::Holding{});
//   rig.command(keys::CommandKind::AllStop);
//   EXPECT_EQ(rig.sent(), …);
//
// The scenarios:
//   draft_match()          the viewer (player 1) owns ships 1 to 3 of Alpha, ships 4 and 5 are
//                          Bravo's (player 2); none drawn; the camera 2 km south of the origin
//                          looking north along −z.
//   command_match()        the viewer (player 1, Alpha) owns frigates 1 to 3 (numbers 1 to 3),
//                          player 2 flies frigate 4 for Alpha, player 3 frigates 5 and 6 for
//                          Bravo; each drawn 1 km apart, 10 km ahead of the camera at the origin;
//                          frigates have a hull radius of 42 m.
//   weapons_match(viewer)  classes 0 "Frigate" (lasers, a launcher of 2 missiles a cell with
//                          salvos of at most 7, 2 locks; its body has 4 launch cells, so a full
//                          salvo is 7), 1 "Corvette" (lasers only, 2 locks), 2 the station,
//                          3 "Scout" (unarmed, 1 lock). Player 1, Alpha, owns Frigate 1 (ship 1),
//                          Corvette 1 (2), Corvette 3 (3), Frigate 4 (4), Frigate 5 (5), Frigate 3
//                          (6) and Scout 1 (7); player 2 flies Frigate 7 (12) for Alpha; player 3
//                          flies Frigate 2 (10) and Corvette 2 (11) for Bravo; the Bravo station
//                          is ship 20. `viewer` sees the picture (another than 1 owns no ship and
//                          has no team). Every ship class holds 1000 hull and 500 shield and
//                          regains 2 shield a second; the station's strengths are the match's
//                          (`running_match`). The health records (hull, stored shield, since tick):
//                          ship 1 640, 180, 0 (its shield 182 at tick 20, 242 at tick 620); 2
//                          900, 450, 20; 10 250, 500, 20; 11 1000, 125, 20; 20 3000, 1000, 0 (its
//                          shield 1002 at tick 20); the others whole (1000, 500, 20).
// Every ship appears whole at tick 20, and the frame's render time is tick 20.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/linked_orders.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"
#include "vey-client/tests/support/fake_link.hpp"

namespace vey_client::play::ui::testing {

using namespace std::chrono_literals;
using namespace picture::testing;
using vey_shader_common::GridPos;
using vey_shader_common::vec3;
using vey_shader_common::vec4;
namespace proto = vey_protocol;

inline const Instant kRigStart = Instant{} + 1000h;
inline const Instant kDraftNow = Instant{} + 2000h;
inline constexpr float kUiRigFov = 0.8726646f;  // 50°

// The grid place (x, y, z) metres from the origin.
inline GridPos at_m(float x, float y, float z) {
  return GridPos{int(std::lround(x * 128.0)), int(std::lround(y * 128.0)), int(std::lround(z * 128.0))};
}

// A level camera at `eye` looking along −z with the rig's field of view, on 1280 × 800.
inline camera::Projection level_camera(GridPos eye, float distance_m) {
  const vec4 level(0.0f, 0.0f, 0.0f, 1.0f);
  return camera::Projection{vey_render::view::CameraPose{1, distance_m, eye, level, kUiRigFov}, 1280, 800,
                            vey_shader_common::View::make(eye, level, 0, 0.0f, kUiRigFov, 1280, 800, 0.5f)};
}

// A ship's health record: its hull and stored shield, the shield regenerating from `since`.
struct ShipHealth {
  std::uint32_t hull;
  std::uint32_t shield;
  proto::Tick since;
};

// One ship of a scenario; it appears whole at tick 20, with its health record when it has one.
struct MatchShip {
  std::uint64_t id;
  std::optional<std::uint64_t> owner;  // none: a station
  proto::Team team;
  std::uint16_t number;
  std::uint16_t class_id = 0;
  std::optional<ShipHealth> health = std::nullopt;
};

// What a `UiRig` opens: the welcome, its ships, where they are drawn and the camera tests use.
struct UiMatch {
  proto::Welcome welcome = picture::testing::welcome();
  picture::Kinds more_kinds;                           // installed kinds beyond the fixture's two
  std::function<void(picture::AssetTables&)> tables;   // hulls and bodies beyond the fixture's
  std::vector<MatchShip> ships;
  std::vector<std::pair<std::uint64_t, GridPos>> drawn;
  Instant now = kRigStart;
  camera::Projection projection = level_camera(GridPos{}, 0.0f);
};

inline UiMatch draft_match() {
  UiMatch match;
  for (std::uint64_t id = 1; id <= 5; ++id) {
    const bool own = id <= 3;
    match.ships.push_back({id, own ? 1u : 2u, own ? proto::Team::Alpha : proto::Team::Bravo, std::uint16_t(id)});
  }
  match.now = kDraftNow;
  match.projection = level_camera(at_m(0, 0, 2000), 2000.0f);
  return match;
}

inline UiMatch command_match() {
  UiMatch match;
  for (std::uint64_t id = 1; id <= 3; ++id) match.ships.push_back({id, 1, proto::Team::Alpha, std::uint16_t(id)});
  match.ships.push_back({4, 2, proto::Team::Alpha, 4});
  match.ships.push_back({5, 3, proto::Team::Bravo, 5});
  match.ships.push_back({6, 3, proto::Team::Bravo, 6});
  for (std::uint64_t id = 1; id <= 6; ++id) match.drawn.emplace_back(id, GridPos{int(id) * 128000, 0, -1280000});
  match.tables = [](picture::AssetTables& tables) {
    tables.hulls.emplace();
    tables.hulls->emplace(picture::testing::asset("frigate"), picture::HullShape{42.0f});
  };
  return match;
}

inline std::vector<proto::testing::ClassSpec> weapons_classes() {
  proto::testing::ClassSpec frigate;
  frigate.launcher = proto::testing::FlightSpec{};
  frigate.laser = true;
  frigate.per_cell = 2;
  frigate.salvo_cap = 7;
  frigate.max_locks = 2;
  proto::testing::ClassSpec corvette;
  corvette.name = "Corvette";
  corvette.asset = "corvette";
  corvette.laser = true;
  corvette.max_locks = 2;
  proto::testing::ClassSpec scout;
  scout.name = "Scout";
  scout.asset = "scout";
  scout.max_locks = 1;
  return {frigate, corvette, proto::testing::station_spec(), scout};
}

inline UiMatch weapons_match(std::uint64_t viewer = 1) {
  UiMatch match;
  match.welcome = proto::Welcome{picture::testing::player(viewer), 41, picture::testing::settings(),
                                 picture::testing::shown_classes(weapons_classes()),
                                 proto::match_status::NotStarted{}};
  match.more_kinds = picture::Kinds{{picture::testing::asset("corvette"), 9}, {picture::testing::asset("scout"), 10}};
  match.tables = [](picture::AssetTables& tables) { tables.bodies.emplace(picture::testing::asset("corvette"), picture::testing::body(false)); };
  const ShipHealth whole{1000, 500, 20};
  match.ships = {{1, 1, proto::Team::Alpha, 1, 0, ShipHealth{640, 180, 0}},
                 {2, 1, proto::Team::Alpha, 1, 1, ShipHealth{900, 450, 20}},
                 {3, 1, proto::Team::Alpha, 3, 1, whole},
                 {4, 1, proto::Team::Alpha, 4, 0, whole},
                 {5, 1, proto::Team::Alpha, 5, 0, whole},
                 {6, 1, proto::Team::Alpha, 3, 0, whole},
                 {7, 1, proto::Team::Alpha, 1, 3, whole},
                 {10, 3, proto::Team::Bravo, 2, 0, ShipHealth{250, 500, 20}},
                 {11, 3, proto::Team::Bravo, 2, 1, ShipHealth{1000, 125, 20}},
                 {12, 2, proto::Team::Alpha, 7, 0, whole},
                 {20, std::nullopt, proto::Team::Bravo, 1, 2, ShipHealth{3000, 1000, 0}}};
  return match;
}

// The match running from tick 0 to `ends`, each team's station at 4000 hull and 2000 shield.
inline proto::MatchStatus running_match(proto::Tick ends = 20 + 20 * 600) {
  return proto::match_status::Running{0, ends, {{4000, 2000}, {4000, 2000}}, std::nullopt};
}

struct UiRig {
  explicit UiRig(const UiMatch& match)
      : h(match.welcome, match.more_kinds), now(match.now), projection(match.projection) {
    // The tables first: a batch reads the bodies as it applies.
    if (match.tables) match.tables(h.tables);
    Batch batch;
    for (const MatchShip& s : match.ships) {
      batch.push_back({20, picture::testing::appears(s.id, s.owner, s.team, s.number, s.class_id)});
      batch.push_back({20, picture::testing::whole(s.id, 20)});
      if (s.health) batch.push_back({20, proto::Health{ship(s.id), {s.health->hull, s.health->shield}, s.health->since}});
    }
    EXPECT_TRUE(h.apply(batch, 20));
    for (const auto& [id, at] : match.drawn) draw(id, at);
  }

  FrameIn in() { return in(&orders); }
  // The same with orders going through `through`; none: no link.
  FrameIn in(Orders* through) {
    return FrameIn{.now = now, .settings = settings, .bindings = bindings, .view = view, .orders = through,
                   .time = {20, 0.0f}, .size = {1280, 800}};
  }
  void command(keys::Command c) { ui.command(c, in(), projection); }
  void command(keys::CommandKind kind) { command(keys::Command{kind}); }
  void act(const Act& a) { ui.act(a, in(), projection); }
  void select(std::uint64_t id, bool formation = false) {
    ui.selection.ship = ship(id);
    ui.hover.modifiers.shift = formation;
  }

  // The render scene draws ship `id` at `at`, level, from tick 20.
  void draw(std::uint64_t id, GridPos at) {
    vey_shader_common::ShipRow row{};
    row.position = at;
    row.start_tick = 20;
    row.orientation = *vey_shader_common::Orientation::round(vec4(0.0f, 0.0f, 0.0f, 1.0f));
    row.live = 1;
    (*h.gpu.rows)[ship(id)] = row;
  }
  // The ship's standing orders as the picture holds them.
  void stands(std::uint64_t id, proto::Movement movement, std::optional<proto::Facing> facing = std::nullopt) {
    h.c().ships.standing(ship(id), proto::StandingOrders{std::move(movement), facing, std::nullopt, std::nullopt});
  }
  // The ship's standing orders: holding, or in the formation of `leader`, with the weapons' targets.
  void stands(std::uint64_t id, std::optional<std::uint64_t> laser, std::optional<std::uint64_t> missiles = {},
              std::optional<std::uint64_t> leader = {}) {
    std::optional<proto::MissileEngagement> engagement;
    if (missiles) engagement = proto::MissileEngagement{ship(*missiles), std::nullopt};
    proto::Movement movement = proto::movement::Holding{};
    if (leader) movement = proto::movement::Formation{ship(*leader), proto::Slot{0, 0, 0}};
    h.c().ships.standing(ship(id), proto::StandingOrders{std::move(movement), std::nullopt,
                                                         laser ? std::optional(ship(*laser)) : std::nullopt, engagement});
  }
  // The lock of `locker` on `target` at `tick`: made, or being made until `made_at`; none drops it.
  void lock(std::uint64_t locker, std::uint64_t target, proto::Tick tick, std::optional<proto::Tick> made_at = {},
            bool none = false) {
    std::optional<proto::LockState> state;
    if (!none) state = made_at ? proto::LockState{proto::lock_state::Making{*made_at}} : proto::lock_state::Held{};
    h.c().ships.lock(proto::LockChange{ship(locker), ship(target), state}, tick);
  }
  void magazine(std::uint64_t id, std::uint16_t count) {
    h.c().ships.held(ship(id))->magazine = proto::OwnMagazine{proto::Magazine{ship(id), count}, 0};
  }

  // The orders that reached the link, in order.
  std::vector<proto::Order> sent() const {
    std::vector<proto::Order> orders_sent;
    for (const auto& record : link.queued) {
      if (const auto* o = std::get_if<proto::session::client_record::Order>(&record)) orders_sent.push_back(o->order);
    }
    return orders_sent;
  }
  // The refusal's words and the command it named; empty words when none.
  std::pair<std::string, std::optional<keys::Command>> refusal() const {
    if (!ui.notices.notes.refusal()) return {"", std::nullopt};
    return {ui.notices.notes.refusal()->text, ui.notices.notes.refused()};
  }
  // The open path draft; none while another state or none is open.
  const PathDraft* draft() const {
    const auto* path = std::get_if<drafting::Path>(&ui.drafts.slot);
    return path ? &path->draft : nullptr;
  }

  picture::testing::Harness h;
  PictureView view{*h.picture, h.tables};
  settings::UiSettings settings;
  keys::Bindings bindings = keys::Bindings::of(keys::Preset{}, {});
  vey_client::testing::FakeLink link;
  picture::orders::LinkedOrders<vey_client::testing::FakeLink> orders{h.orders, link};
  Instant now;
  camera::Projection projection;
  Ui ui = Ui::at(GridPos{});
};

// Path records in metres on the x axis (and y): waypoint `id` at (x, y, 0).
inline proto::Waypoint point(std::uint8_t id, float x_m, float y_m = 0.0f) {
  return proto::Waypoint{proto::WaypointId{id}, *proto::WirePosition::round(at_m(x_m, y_m, 0.0f)), std::nullopt};
}
inline proto::Movement path_of(std::vector<proto::Waypoint> points) {
  return proto::movement::Path{*proto::Path::make(std::move(points))};
}
inline std::vector<std::uint8_t> ids_of(const std::vector<proto::Waypoint>& points) {
  std::vector<std::uint8_t> ids;
  for (const proto::Waypoint& w : points) ids.push_back(w.id.value);
  return ids;
}
inline proto::Order movement_order(std::uint64_t id, proto::Movement movement) {
  return proto::Order{ship(id), proto::command::Movement{std::move(movement)}};
}
inline proto::Order laser_on(std::uint64_t id, std::optional<std::uint64_t> target) {
  return proto::Order{ship(id), proto::command::Laser{target ? std::optional(ship(*target)) : std::nullopt}};
}
inline proto::Order missiles_on(std::uint64_t id, std::optional<std::uint64_t> target, std::uint16_t salvo = 0) {
  if (!target) return proto::Order{ship(id), proto::command::Missiles{std::nullopt}};
  return proto::Order{ship(id), proto::command::Missiles{proto::MissileEngagement{ship(*target),
                                                                                  proto::NonZeroU16::make(salvo)}}};
}

}  // namespace vey_client::play::ui::testing
