#pragma once
// A match for the weapon and lock tests. Classes: 0 "Frigate" (lasers, a launcher of 2 missiles a
// cell with salvos of at most 7, 2 locks; its body has 4 launch cells, so a full salvo is 7),
// 1 "Corvette" (lasers only, 2 locks), 2 the station, 3 "Scout" (unarmed, 1 lock). The viewer (player 1, Alpha) owns
// Frigate 1 (ship 1), Corvette 1 (2), Corvette 3 (3), Frigate 4 (4), Frigate 5 (5), Frigate 3
// (6) and Scout 1 (7); player 2 flies Frigate 7 (12) for Alpha; player 3 flies Frigate 2 (10) and Corvette 2 (11)
// for Bravo; the Bravo station is ship 20. Orders go through the session's order list to a
// stand-in link, read back as exact `Order`s.
#include <chrono>
#include <cstdint>
#include <vector>

#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/linked_orders.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"
#include "vey-client/tests/support/fake_link.hpp"

namespace vey_client::play::ui::testing {

using namespace std::chrono_literals;
using picture::testing::ship;
namespace proto = vey_protocol;

inline const Instant kWeaponsStart = Instant{} + 1000h;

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

struct WeaponsRig {
  // `viewer`: the player the picture is seen by (another than 1 owns no ship and has no team).
  explicit WeaponsRig(std::uint64_t viewer = 1)
      : h{proto::Welcome{picture::testing::player(viewer), 41, picture::testing::settings(),
                         picture::testing::shown_classes(weapons_classes()), proto::match_status::NotStarted{}},
          picture::Kinds{{picture::testing::asset("corvette"), 9}, {picture::testing::asset("scout"), 10}}} {
    picture::testing::Batch batch;
    const auto add = [&batch](std::uint64_t id, std::optional<std::uint64_t> owner, proto::Team team,
                              std::uint16_t number, std::uint16_t class_id) {
      batch.push_back({20, picture::testing::appears(id, owner, team, number, class_id)});
      batch.push_back({20, picture::testing::whole(id, 20)});
    };
    add(1, 1, proto::Team::Alpha, 1, 0);
    add(2, 1, proto::Team::Alpha, 1, 1);
    add(3, 1, proto::Team::Alpha, 3, 1);
    add(4, 1, proto::Team::Alpha, 4, 0);
    add(5, 1, proto::Team::Alpha, 5, 0);
    add(6, 1, proto::Team::Alpha, 3, 0);
    add(7, 1, proto::Team::Alpha, 1, 3);
    add(10, 3, proto::Team::Bravo, 2, 0);
    add(11, 3, proto::Team::Bravo, 2, 1);
    add(12, 2, proto::Team::Alpha, 7, 0);
    add(20, std::nullopt, proto::Team::Bravo, 1, 2);
    EXPECT_TRUE(h.apply(batch, 20));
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
  void select(std::uint64_t id, bool formation = false) {
    ui.selected_ship = ship(id);
    ui.modifiers.shift = formation;
  }

  FrameIn in() {
    return FrameIn{.now = now, .settings = settings, .bindings = bindings, .view = view, .orders = &orders,
                   .time = {20, 0.0f}, .size = {1280, 800}};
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
    if (!ui.notes.refusal()) return {"", std::nullopt};
    return {ui.notes.refusal()->text, ui.notes.refused()};
  }

  picture::testing::Harness h;
  bool bodies_added = [this] {
    h.tables.bodies.emplace(picture::testing::asset("corvette"), picture::testing::body(false));
    return true;
  }();
  PictureView view{*h.picture, h.tables};
  settings::UiSettings settings;
  keys::Bindings bindings = keys::Bindings::of(keys::Preset{}, {});
  vey_client::testing::FakeLink link;
  picture::orders::LinkedOrders<vey_client::testing::FakeLink> orders{h.orders, link};
  Instant now = kWeaponsStart;
  Ui ui = Ui::at(proto::GridPos{0, 0, 0});
};

inline proto::Order laser_on(std::uint64_t id, std::optional<std::uint64_t> target) {
  return proto::Order{ship(id), proto::command::Laser{target ? std::optional(ship(*target)) : std::nullopt}};
}
inline proto::Order missiles_on(std::uint64_t id, std::optional<std::uint64_t> target, std::uint16_t salvo = 0) {
  if (!target) return proto::Order{ship(id), proto::command::Missiles{std::nullopt}};
  return proto::Order{ship(id), proto::command::Missiles{proto::MissileEngagement{ship(*target),
                                                                                  proto::NonZeroU16::make(salvo)}}};
}

}  // namespace vey_client::play::ui::testing
