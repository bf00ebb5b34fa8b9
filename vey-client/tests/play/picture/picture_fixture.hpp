#pragma once
// A picture opened on a small field with a stand-in render scene, record builders, and the
// picture's invariant checker that the tests run after every batch.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/src/records.hpp"
#include "vey-client/src/play/picture/picture.hpp"
#include "vey-client/tests/support/picture/fixture.hpp"
#include "vey-client/tests/play/picture/invariants.hpp"
#include "vey-client/tests/support/picture/stand_ins.hpp"

namespace vey_client::play::picture::testing {

namespace proto = vey_protocol;


inline proto::ShipWhole whole(std::uint64_t id, Tick from, int x = 0, int vx = 0) {
  return proto::ShipWhole{ship(id), wire_motion(from, x, vx)};
}

inline proto::LobbyPlayer lobby_player(std::uint64_t id, proto::Seat seat) {
  return proto::LobbyPlayer{player(id), *proto::PlayerName::make("pilot"), false, *proto::FleetCounts::make({}), seat,
                            true};
}

using Batch = std::vector<std::pair<Tick, proto::StreamRecord>>;

// A picture opened on the welcome at tick 10, with the order list and asset tables it is lent.
struct Harness {
  // `more_kinds`: installed kinds for the assets of classes beyond the standard two.
  explicit Harness(proto::Welcome w = welcome(), const Kinds& more_kinds = {}) : orders(41, w.last_order) {
    tables.kinds = testing::kinds();
    tables.kinds.insert(more_kinds.begin(), more_kinds.end());
    tables.bodies = testing::bodies();
    layout = std::make_shared<const vey_asset::field::FieldLayout>(field_layout());
    auto opened = Picture::open(gpu, w, 10, layout, tables);
    EXPECT_TRUE(opened.has_value());
    picture.emplace(std::move(*opened));
    picture->contents.changes.clear();
  }

  // Applies the batch at render tick `now` on the calling thread and checks the invariants.
  std::expected<void, PictureFailure> apply(const Batch& batch, Tick now) {
    auto applied = picture->apply(batch, orders, tables.kinds, RenderTime{now, 0.0f}, tables.bodies, nullptr);
    for (const std::string& broken : broken_invariants(*picture)) ADD_FAILURE() << broken;
    return applied;
  }
  // The pending scene changes, drained.
  SceneChanges drain() { return std::exchange(picture->contents.changes, {}); }
  Contents& c() { return picture->contents; }

  FakeGpu gpu;
  AssetTables tables;
  std::shared_ptr<const vey_asset::field::FieldLayout> layout;
  orders::OrderList orders;
  std::optional<Picture> picture;
};

}  // namespace vey_client::play::picture::testing
