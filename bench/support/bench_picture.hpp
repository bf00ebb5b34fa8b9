#pragma once
// A match picture for benchmarks of the in-match UI: the test kinds and bodies, the test field,
// and ships drawn where the benchmark puts them (facing ahead, live from tick 20), on a GPU stand-in.
//
//   vey_bench::BenchPicture p;
//   std::vector<vey_bench::BenchPicture::Record> batch;
//   p.add_ship(batch, id, picture::testing::appears(id, owner), place);   // once per ship
//   p.apply(batch, {25, 0.0f});
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vey-client/src/play/picture/orders.hpp"
#include "vey-client/tests/support/picture/stand_ins.hpp"

namespace vey_bench {

struct BenchPicture {
  using Record = std::pair<vey_protocol::Tick, vey_protocol::StreamRecord>;
  static constexpr vey_protocol::Tick kStart = 20;

  BenchPicture() : orders(41, 0) {
    namespace testing = vey_client::play::picture::testing;
    tables.kinds = testing::kinds();
    tables.bodies = testing::bodies();
    layout = std::make_shared<const vey_asset::field::FieldLayout>(testing::field_layout());
    picture.emplace(std::move(*vey_client::play::picture::Picture::open(gpu, testing::welcome(), 10, layout, tables)));
  }

  // Ship `id` appears by `appears`, moves from the start tick, and is drawn at `at`.
  void add_ship(std::vector<Record>& batch, std::uint64_t id, vey_protocol::StreamRecord appears,
                vey_shader_common::GridPos at) {
    namespace testing = vey_client::play::picture::testing;
    batch.push_back({kStart, std::move(appears)});
    batch.push_back({kStart, vey_protocol::ShipWhole{testing::ship(id), testing::wire_motion(kStart, 0)}});
    vey_shader_common::ShipRow row{};
    row.position = at;
    row.start_tick = kStart;
    row.orientation = *vey_shader_common::Orientation::round(vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    row.live = 1;
    (*gpu.rows)[testing::ship(id)] = row;
  }

  void apply(std::vector<Record>& batch, vey_client::play::picture::RenderTime time) {
    (void)picture->apply(batch, orders, tables.kinds, time, tables.bodies, nullptr);
  }

  vey_client::play::picture::testing::FakeGpu gpu;
  vey_client::play::picture::AssetTables tables;
  std::shared_ptr<const vey_asset::field::FieldLayout> layout;
  vey_client::play::picture::orders::OrderList orders;
  std::optional<vey_client::play::picture::Picture> picture;
};

}  // namespace vey_bench
