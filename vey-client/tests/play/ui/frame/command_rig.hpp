#pragma once
// A match for the tests of commands, acts and the radial menu: the viewer (player 1, Alpha) owns
// frigates 1 to 3 (numbers 1 to 3), player 2 flies frigate 4 for Alpha, player 3 flies frigates 5
// and 6 for Bravo; every one has a motion and is drawn 1 km apart, 10 km ahead of the camera. Frigates have a hull radius of 42 m. Orders go through
// the session's order list to a stand-in link, whose queue the tests read as exact `Order`s.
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

inline const Instant kRigStart = Instant{} + 1000h;

struct CommandRig {
  CommandRig() {
    picture::testing::Batch batch;
    const auto add = [&batch](std::uint64_t id, std::uint64_t owner, proto::Team team, std::uint16_t number) {
      batch.push_back({20, picture::testing::appears(id, owner, team, number)});
      batch.push_back({20, picture::testing::whole(id, 20)});
    };
    for (std::uint64_t id = 1; id <= 3; ++id) add(id, 1, proto::Team::Alpha, std::uint16_t(id));
    add(4, 2, proto::Team::Alpha, 4);
    add(5, 3, proto::Team::Bravo, 5);
    add(6, 3, proto::Team::Bravo, 6);
    EXPECT_TRUE(h.apply(batch, 20));
    for (std::uint64_t id = 1; id <= 6; ++id) draw(id, proto::GridPos{int(id) * 128000, 0, -1280000});
    h.tables.hulls.emplace();
    h.tables.hulls->emplace(picture::testing::asset("frigate"), picture::HullShape{42.0f});
  }

  // The render scene draws ship `id` at `at`, level, from tick 20.
  void draw(std::uint64_t id, proto::GridPos at) {
    vey_shader_common::ShipRow row{};
    row.position = at;
    row.start_tick = 20;
    row.orientation = *vey_shader_common::Orientation::round(vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    row.live = 1;
    (*h.gpu.rows)[ship(id)] = row;
  }

  FrameIn in() {
    return FrameIn{.now = now, .settings = settings, .bindings = bindings, .view = view, .orders = &orders,
                   .time = {20, 0.0f}, .size = {1280, 800}};
  }
  void command(keys::Command c) { ui.command(c, in(), projection); }
  void command(keys::CommandKind kind) { command(keys::Command{kind}); }
  void act(const Act& a) { ui.act(a, in(), projection); }
  // The ship's standing orders as the picture holds them.
  void stands(std::uint64_t id, proto::Movement movement, std::optional<proto::Facing> facing = std::nullopt) {
    h.c().ships.standing(ship(id), proto::StandingOrders{std::move(movement), facing, std::nullopt, std::nullopt});
  }
  // The orders that reached the link, in order.
  std::vector<proto::Order> sent() const {
    std::vector<proto::Order> orders_sent;
    for (const auto& record : link.queued) {
      if (const auto* o = std::get_if<proto::session::client_record::Order>(&record)) orders_sent.push_back(o->order);
    }
    return orders_sent;
  }

  picture::testing::Harness h;
  PictureView view{*h.picture, h.tables};
  settings::UiSettings settings;
  keys::Bindings bindings = keys::Bindings::of(keys::Preset{}, {});
  vey_client::testing::FakeLink link;
  picture::orders::LinkedOrders<vey_client::testing::FakeLink> orders{h.orders, link};
  // The camera at the grid's origin looking along −z, a 50° field of view on 1280 × 800.
  camera::Projection projection{
      vey_render::view::CameraPose{1, 0.0f, proto::GridPos{}, {0, 0, 0, 1}, 0.8726646f}, 1280, 800,
      vey_shader_common::View::make(proto::GridPos{}, {0, 0, 0, 1}, 0, 0.0f, 0.8726646f, 1280, 800, 0.5f)};
  Instant now = kRigStart;
  Ui ui = Ui::at(proto::GridPos{0, 0, 0});
};

}  // namespace vey_client::play::ui::testing
