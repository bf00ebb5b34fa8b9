// Applying one batch of 500 stream records to a running match picture: 48 ships in the picture,
// salvos in flight, and a batch mixed as a busy step carries it (mostly control changes and
// health, with whole motions, locks, point-defence and beam fire, burnouts and ends, standing
// orders and a few launches). Reported as records per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vey-client/src/play/picture/picture.hpp"
#include "vey-client/tests/support/picture/stand_ins.hpp"

namespace {

namespace picture = vey_client::play::picture;
namespace proto = vey_protocol;
using picture::testing::missile;
using picture::testing::ship;

constexpr std::uint64_t kPictureShips = 48;
constexpr std::size_t kBatch = 500;

proto::ShipWhole whole(std::uint64_t id, proto::Tick from, int x) {
  return proto::ShipWhole{ship(id), picture::testing::wire_motion(from, x, 40)};
}

// One step's records, with the ids the running match uses; `step` moves the missiles on.
std::vector<proto::StreamRecord> step_records(std::mt19937& random, std::uint64_t step) {
  std::vector<proto::StreamRecord> records;
  const auto any = [&] { return 1 + random() % kPictureShips; };
  const std::uint64_t salvo = 1'000'000 + step * 16;
  for (std::size_t i = 0; records.size() < kBatch; ++i) {
    switch (i % 20) {
      case 0: records.push_back(picture::testing::launch(ship(any()), salvo, 4, ship(any()), 0, 2)); break;
      case 1: records.push_back(whole(any(), 0, int(random() % 1000))); break;
      case 2:
      case 3: records.push_back(proto::Health{ship(any()), {std::uint32_t(random() % 900), 100}, 0}); break;
      case 4: records.push_back(proto::LockChange{ship(any()), ship(any()), proto::lock_state::Held{}}); break;
      case 5: records.push_back(proto::PdFire{{ship(any()), 1}, proto::PdSeries{missile(salvo - 16 + random() % 4), 0}}); break;
      case 6: records.push_back(proto::BeamShot{{ship(any()), 0}, ship(any()), true}); break;
      case 7: records.push_back(proto::Burnout{missile(salvo - 32 + random() % 4)}); break;
      case 8: records.push_back(proto::MissileGone{missile(salvo - 48 + random() % 4), proto::missile_gone_why::Kind0{}}); break;
      case 9: records.push_back(proto::StandingChange{ship(any()), {proto::movement::Holding{}, std::nullopt, std::nullopt, std::nullopt}}); break;
      case 10: records.push_back(proto::OwnMagazine{{ship(any()), 5}, 0}); break;
      default: records.push_back(proto::ShipChange{ship(any()), {int(random() % 200) - 100, 0, 0}, {}}); break;
    }
  }
  return records;
}

void BM_ApplyBatch(benchmark::State& state) {
  picture::AssetTables tables;
  tables.kinds = picture::testing::kinds();
  tables.bodies = picture::testing::bodies();
  const auto layout = std::make_shared<const vey_asset::field::FieldLayout>(picture::testing::field_layout());
  picture::testing::FakeGpu gpu;
  auto match = *picture::Picture::open(gpu, picture::testing::welcome(), 10, layout, tables);
  picture::orders::OrderList orders(41, 41);

  std::vector<std::pair<proto::Tick, proto::StreamRecord>> batch;
  for (std::uint64_t id = 1; id <= kPictureShips; ++id) {
    batch.emplace_back(20, picture::testing::appears(id, 1 + id % 4, id % 2 ? proto::Team::Alpha : proto::Team::Bravo,
                                                     std::uint16_t(id)));
    batch.emplace_back(20, whole(id, 20, int(id * 100)));
  }
  (void)match.apply(batch, orders, tables.kinds, {20, 0.0f}, tables.bodies, nullptr);

  std::mt19937 random(1);
  proto::Tick tick = 21;
  std::uint64_t step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    batch.clear();
    for (proto::StreamRecord& record : step_records(random, step++)) {
      // Launches leave at the step's own tick; everything else is stamped with it.
      if (auto* chain = std::get_if<proto::LaunchChain>(&record)) chain->launch.at = tick;
      if (auto* w = std::get_if<proto::ShipWhole>(&record)) w->motion.from = tick;
      batch.emplace_back(tick, std::move(record));
    }
    const picture::MissileContext context = match.missile_context(tables.bodies);
    match.contents.missiles.advance(tick, context, match.contents.changes);
    match.contents.changes.clear();
    state.ResumeTiming();
    auto applied = match.apply(batch, orders, tables.kinds, {tick, 0.0f}, tables.bodies, nullptr);
    benchmark::DoNotOptimize(applied);
    tick += 1;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
  state.counters["changes_per_batch"] = static_cast<double>(match.contents.changes.size());
}
BENCHMARK(BM_ApplyBatch)->Unit(benchmark::kMicrosecond);

// The worst one launch record can ask: 2^32 − 1 members leaving together as long ago as the
// catch-up still flies (the longest missile life a class may have), applied on the calling thread;
// the argument is the number of such records in the batch (their catch-up shares one budget).
void BM_HostileSalvo(benchmark::State& state) {
  std::vector<vey_protocol::testing::ClassSpec> specs = picture::testing::class_specs();
  specs[0].launcher->values[8] = static_cast<float>(picture::kMaxCatchUpTicks) / 20.0f;  // lifetime_s
  const proto::Welcome welcome{picture::testing::player(1), 41, picture::testing::settings(),
                               picture::testing::shown_classes(specs), proto::match_status::NotStarted{}};
  picture::AssetTables tables;
  tables.kinds = picture::testing::kinds();
  tables.bodies = picture::testing::bodies();
  const auto layout = std::make_shared<const vey_asset::field::FieldLayout>(picture::testing::field_layout());
  const proto::Tick now = 100'000;
  std::uint64_t first = 1'000'000;
  const proto::Tick before = now - picture::kMaxCatchUpTicks - 2;
  for (auto _ : state) {
    state.PauseTiming();
    picture::testing::FakeGpu gpu;
    auto match = *picture::Picture::open(gpu, welcome, 10, layout, tables);
    picture::orders::OrderList orders(41, 41);
    std::vector<std::pair<proto::Tick, proto::StreamRecord>> batch = {
        {before, picture::testing::appears(1, 1)},
        {before, whole(1, before, 0)},
        {before, picture::testing::appears(2, 2, proto::Team::Bravo)},
        {before, whole(2, before, 4000)}};
    (void)match.apply(batch, orders, tables.kinds, {before, 0.0f}, tables.bodies, nullptr);
    batch.clear();
    for (std::int64_t r = 0; r < state.range(0); ++r) {
      batch.emplace_back(now, picture::testing::launch(ship(1), first, 0xFFFF'FFFF, ship(2),
                                                       now - picture::kMaxCatchUpTicks, 0));
      first += 1ull << 33;
    }
    state.ResumeTiming();
    auto applied = match.apply(batch, orders, tables.kinds, {now, 0.0f}, tables.bodies, nullptr);
    benchmark::DoNotOptimize(applied);
    state.counters["changes"] = static_cast<double>(match.contents.changes.size());
  }
}
BENCHMARK(BM_HostileSalvo)->ArgName("records")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
