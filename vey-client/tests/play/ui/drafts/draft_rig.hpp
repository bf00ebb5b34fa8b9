#pragma once
// A small match for the drafts' tests: the viewer (player 1) owns ships 1 to 3 of Alpha, ships 4
// and 5 are Bravo's; ships are drawn where a test puts them and stand on the orders it gives; the
// UI sends through the session's order list to a stand-in link, and `sent` reads the orders back.
#include <cmath>
#include <optional>
#include <vector>

#include "vey-client/src/play/ui/linked_orders.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"
#include "vey-client/tests/support/fake_link.hpp"

namespace vey_client::play::ui::testing {

using namespace std::chrono_literals;
using namespace picture::testing;
using picture::orders::LinkedOrders;
using vey_client::testing::FakeLink;
using vey_shader_common::GridPos;
using vey_shader_common::vec3;
using vey_shader_common::vec4;
namespace proto = vey_protocol;

inline const Instant kDraftNow = Instant{} + 2000h;
inline constexpr float kDraftFov = 0.8726646f;

inline GridPos at_m(float x, float y, float z) {
  return GridPos{int(std::lround(x * 128.0)), int(std::lround(y * 128.0)), int(std::lround(z * 128.0))};
}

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

// The camera is 2 km south of the origin looking north along −z, on a 1280 × 800 view.
struct DraftRig : Harness {
  DraftRig() {
    Batch batch;
    for (std::uint64_t id = 1; id <= 5; ++id) {
      const bool own = id <= 3;
      batch.push_back({20, appears(id, own ? std::optional<std::uint64_t>(1) : std::optional<std::uint64_t>(2),
                                   own ? proto::Team::Alpha : proto::Team::Bravo, std::uint16_t(id))});
      batch.push_back({20, whole(id, 20)});
    }
    EXPECT_TRUE(apply(batch, 20));
  }
  void draw(std::uint64_t id, GridPos at) {
    vey_shader_common::ShipRow row{};
    row.position = at;
    row.start_tick = 20;
    row.orientation = *vey_shader_common::Orientation::round(vec4(0.0f, 0.0f, 0.0f, 1.0f));
    row.live = 1;
    (*gpu.rows)[ship(id)] = row;
  }
  void stands(std::uint64_t id, proto::Movement movement) {
    c().ships.standing(ship(id), proto::StandingOrders{std::move(movement), std::nullopt, std::nullopt, std::nullopt});
  }
  FrameIn in() { return FrameIn{.now = kDraftNow, .settings = settings, .bindings = bindings, .view = view,
                                .orders = &linked, .time = {20, 0.0f}, .size = {1280, 800}}; }
  // The movements the link queued, in order.
  std::vector<proto::Order> sent() const {
    std::vector<proto::Order> orders;
    for (const auto& record : link.queued) {
      if (const auto* o = std::get_if<proto::session::client_record::Order>(&record)) orders.push_back(o->order);
    }
    return orders;
  }
  const PathDraft* draft() const {
    const auto* path = std::get_if<drafting::Path>(&ui.drafting);
    return path ? &path->draft : nullptr;
  }

  PictureView view{*picture, tables};
  settings::UiSettings settings;
  keys::Bindings bindings = keys::Bindings::of(keys::Preset{}, {});
  FakeLink link;
  LinkedOrders<FakeLink> linked{orders, link};
  Ui ui = Ui::at(GridPos{});
  camera::Projection projection = [] {
    const vec4 level(0.0f, 0.0f, 0.0f, 1.0f);
    const GridPos eye = at_m(0, 0, 2000);
    return camera::Projection{vey_render::view::CameraPose{1, 2000.0f, eye, level, kDraftFov}, 1280, 800,
                              vey_shader_common::View::make(eye, level, 0, 0.0f, kDraftFov, 1280, 800, 0.5f)};
  }();
};

inline proto::Order movement_order(std::uint64_t id, proto::Movement movement) {
  return proto::Order{ship(id), proto::command::Movement{std::move(movement)}};
}

}  // namespace vey_client::play::ui::testing
