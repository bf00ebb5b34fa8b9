// A busy frame's scene changes taken into the renderer's missile ledger, against the match picture
// making them. The frame: 100 salvos of 20 missiles (2,000) launched ten ticks ago and caught up,
// 500 missiles of the frame before gone, 50 point-defence firings, over 48 ships; the ledger, which
// already holds the frame before's 2,000 missiles, takes every change and then plans, drains and
// settles the frame. The ledger should cost at most half of what the picture spends.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "vey-client/src/play/picture/picture.hpp"
#include "vey-client/tests/support/picture/stand_ins.hpp"
#include "vey-render/src/face/readbacks.hpp"
#include "vey-render/src/face/records.hpp"

namespace {

namespace picture = vey_client::play::picture;
namespace proto = vey_protocol;
namespace books = vey_render::missiles::ledger;
using picture::testing::missile;
using picture::testing::ship;

constexpr std::uint64_t kFrameShips = 48;
constexpr std::uint64_t kSalvos = 100;
constexpr std::uint64_t kMembers = 20;
constexpr std::uint64_t kGones = 500;
constexpr std::uint64_t kFirings = 50;
constexpr proto::Tick kFirst = 1'000;  // the frame before's tick; the busy frame is 20 ticks later
constexpr proto::Tick kBusy = kFirst + 20;

using Records = std::vector<std::pair<proto::Tick, proto::StreamRecord>>;

// A frame's launches: salvo s of frame f starts at missile 1,000,000 + (f × kSalvos + s) × kMembers.
Records launches(std::uint64_t frame, proto::Tick now) {
  Records records;
  for (std::uint64_t s = 0; s < kSalvos; ++s) {
    const std::uint64_t first = 1'000'000 + (frame * kSalvos + s) * kMembers;
    records.emplace_back(now, picture::testing::launch(ship(1 + s % kFrameShips), first, kMembers,
                                                       ship(1 + (s + 7) % kFrameShips), now - 10, 0));
  }
  return records;
}

struct BusyFrame {
  picture::AssetTables tables;
  std::shared_ptr<const vey_asset::field::FieldLayout> layout =
      std::make_shared<const vey_asset::field::FieldLayout>(picture::testing::field_layout());
  picture::testing::FakeGpu gpu;
  // The picture installs the frigate as kind 7; its missiles draw as kind 3.
  std::vector<std::optional<vey_render::scene::KindId>> models{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                               std::nullopt, std::nullopt, std::nullopt, 3};
  Records busy;

  BusyFrame() {
    tables.kinds = picture::testing::kinds();
    tables.bodies = picture::testing::bodies();
    for (std::uint64_t m = 0; m < kGones; ++m) {
      busy.emplace_back(kBusy, proto::MissileGone{missile(1'000'000 + m * 4), proto::missile_gone_why::Kind0{}});
    }
    for (std::uint64_t f = 0; f < kFirings; ++f) {
      busy.emplace_back(kBusy, proto::PdFire{{ship(1 + f % kFrameShips), 1},
                                             proto::PdSeries{missile(1'000'000 + f * 8 + 1), kBusy}});
    }
    const Records fresh = launches(1, kBusy);
    busy.insert(busy.end(), fresh.begin(), fresh.end());
  }

  // A picture of 48 moving ships that has caught up the frame before's salvos.
  picture::Picture opened(picture::orders::OrderList& orders) {
    auto match = *picture::Picture::open(gpu, picture::testing::welcome(), 10, layout, tables);
    Records start;
    for (std::uint64_t id = 1; id <= kFrameShips; ++id) {
      start.emplace_back(kFirst - 40, picture::testing::appears(id, 1 + id % 4,
                                                                id % 2 ? proto::Team::Alpha : proto::Team::Bravo,
                                                                std::uint16_t(id)));
      start.emplace_back(kFirst - 40, proto::ShipWhole{ship(id), picture::testing::wire_motion(kFirst - 40,
                                                                                               int(id * 20'000), 40)});
    }
    (void)match.apply(start, orders, tables.kinds, {kFirst - 40, 0.0f}, tables.bodies, nullptr);
    (void)match.apply(launches(0, kFirst), orders, tables.kinds, {kFirst, 0.0f}, tables.bodies, nullptr);
    return match;
  }
};

void BM_PictureMakesABusyFrame(benchmark::State& state) {
  BusyFrame frame;
  std::size_t changes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    picture::orders::OrderList orders(41, 41);
    picture::Picture match = frame.opened(orders);
    match.contents.changes.clear();
    state.ResumeTiming();
    auto applied = match.apply(frame.busy, orders, frame.tables.kinds, {kBusy, 0.0f}, frame.tables.bodies, nullptr);
    benchmark::DoNotOptimize(applied);
    changes = match.contents.changes.size();
  }
  state.counters["changes"] = static_cast<double>(changes);
}
BENCHMARK(BM_PictureMakesABusyFrame)->Unit(benchmark::kMillisecond);

void BM_LedgerTakesABusyFrame(benchmark::State& state) {
  BusyFrame frame;
  picture::orders::OrderList orders(41, 41);
  picture::Picture match = frame.opened(orders);
  const vey_render::scene::SceneChanges first = std::exchange(match.contents.changes, {});
  (void)match.apply(frame.busy, orders, frame.tables.kinds, {kBusy, 0.0f}, frame.tables.bodies, nullptr);
  const vey_render::scene::SceneChanges busy = match.contents.changes;
  // The frame before's scene rows.
  vey_render::scene::SceneRows rows;
  vey_render::scene::SceneRows::Changed changed;
  for (const vey_render::scene::SceneChange& change : first) {
    rows.apply(static_cast<std::uint32_t>(kFirst), 0.0f, change, changed);
  }

  std::size_t held = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A ledger that took the frame before whole, as a running scene's ledger has: its missiles
    // held and its lists' room grown.
    books::Ledger ledger;
    std::uint32_t blasts = 0;
    for (const vey_render::scene::SceneChange& change : first) ledger.apply(change, rows, frame.models);
    for (const books::Dispatch& d : ledger.plan(kFirst)) ledger.settle(ledger.drain(d.tick, blasts), d.tick);
    ledger.advance(kFirst);
    if (ledger.held().size() != kSalvos * kMembers) state.SkipWithError("the frame before's missiles are not all held");
    state.ResumeTiming();
    for (const vey_render::scene::SceneChange& change : busy) ledger.apply(change, rows, frame.models);
    std::uint32_t frame_blasts = 0;
    for (const books::Dispatch& d : ledger.plan(kBusy)) {
      books::Batch batch = ledger.drain(d.tick, frame_blasts);
      benchmark::DoNotOptimize(batch.rows.size());
      ledger.settle(std::move(batch), d.tick);
    }
    ledger.advance(kBusy);
    held = ledger.held().size();
    state.PauseTiming();
    ledger = books::Ledger{};  // its release is not the frame's work
    state.ResumeTiming();
  }
  state.counters["changes"] = static_cast<double>(busy.size());
  state.counters["held"] = static_cast<double>(held);
}
BENCHMARK(BM_LedgerTakesABusyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
