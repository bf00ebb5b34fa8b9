// One step of the play root that takes 4096 record batches, as many as the session's channel
// holds, into a shown match of 48 ships: the worst single step a main thread that fell behind
// meets. Each batch carries four records (control changes and health). Reported per batch.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <future>
#include <random>

#include "vey-client/src/play/play.hpp"
#include "vey-client/tests/support/picture/stand_ins.hpp"
#include "vey-client/tests/support/fake_gpu.hpp"
#include "vey-client/tests/support/play_probe.hpp"
#include "vey-common/tests/isolation/root_tree.hpp"
#include "vey-transport/tests/support/harness.hpp"

namespace {

namespace play = vey_client::play;
namespace pt = vey_client::play::picture::testing;
namespace proto = vey_protocol;
using namespace std::chrono_literals;

// Builds a play root on a fake GPU, a test transport and a hand-made session channel, moves it
// from Linked to Welcomed with one untimed step, then times further steps on that same root. The
// bench keeps the channel's sending end and the root's session holds the receiving end, so what is
// queued while the clock is paused is what the next timed step finds. The root, the random
// generator and the tick live across iterations, so later steps work on a match that earlier ones
// have changed. The welcome has to come first, because the loop's records name the ships it brings
// in.
constexpr std::uint64_t kMatchShips = 48;
constexpr std::size_t kRecordsPerBatch = 4;
// Shared by every step and batch here, so no play time passes from one iteration to the next.
const play::Instant kNow = play::Instant{} + 1000h;

void BM_StepTaking4096Batches(benchmark::State& state) {
  vey_transport::testing::Harness harness;
  vey_common::isolation::testing::RootTree tree(harness.recorded(), "inner-app");
  vey_client::testing::FakeGpu gpu;
  play::PlayParts parts = play::PlayParts::make({.assets_folder = "assets",
                                                 .data_folder = "data",
                                                 .starting = vey_render::quality::Quality::highest(),
                                                 .settings = {},
                                                 .transport = harness.transport(),
                                                 .runtime = harness.runtime(),
                                                 .seed = 1,
                                                 .successor = false});
  // No files: the loader is complete after its first call, with the fixture's tables in place.
  parts.assets.emplace(play::assets::Assets::start_jobs(tree.root(), parts.assets_folder, {}).value());
  if (!parts.assets->install(gpu)) state.SkipWithError("a loader without files did not complete");
  parts.assets->tables.kinds = pt::kinds();
  parts.assets->tables.bodies = pt::bodies();
  parts.assets->field_layouts[pt::asset("field")] = std::make_shared<const vey_asset::field::FieldLayout>(pt::field_layout());

  // A session thread that stands by until its node stops; the bench sends its events.
  auto [sender, receiver] = vey_common::runtime::channel<play::session::SessionEvent>(play::session::kSessionEventCapacity);
  // Looks at its node every 10 ms, so it ends soon after a stop and takes next to no processor
  // time from the measured steps.
  auto handle = tree.root().spawn_thread("session", [](vey_common::isolation::tree::ThreadSpawnTreeNode& own) {
    while (!own.is_stopped()) std::this_thread::sleep_for(10ms);
    return play::session::SessionEnd::Finished;
  });
  // `end` is not used again, but stays in scope so that the link whose sender the root takes keeps
  // its other half during the steps.
  auto [link, end] = vey_transport::client::make_link(nullptr);
  play::Play root;
  root.become(play::state::Linked{play::session::Session{std::move(handle).value(), std::move(receiver)},
                                  std::nullopt, {}, {"127.0.0.1:7777", "Ada"}, std::move(link.sender)});
  play::session::Records welcome{{10, pt::welcome()}};
  // Ids start at 1, as the loop's 1 + random() % kMatchShips expects. Ship 5 gets 1 + 5 % 4 = 2
  // and Alpha; ship 8 gets 1 and Bravo.
  for (std::uint64_t id = 1; id <= kMatchShips; ++id) {
    welcome.emplace_back(10, pt::appears(id, 1 + id % 4, id % 2 ? proto::Team::Alpha : proto::Team::Bravo,
                                         std::uint16_t(id)));
    welcome.emplace_back(10, proto::ShipWhole{pt::ship(id), pt::wire_motion(10, int(id * 100), 40)});
  }
  (void)sender.try_send(play::session::session_event::Batch{{std::move(welcome), kNow, 0ns, std::nullopt, 0}});
  // The std::get<Welcomed> after the loop relies on this check: it would throw in any other state.
  if (!root.step({parts, tree.root(), gpu, kNow}) || !std::holds_alternative<play::state::Welcomed>(play::PlayProbe::state(root))) {
    state.SkipWithError("the welcome did not show the match");
    return;
  }

  std::mt19937 random(1);
  // One past the welcome's tick 10, so the loop's records are newer than the match they change.
  proto::Tick tick = 11;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t b = 0; b < play::session::kSessionEventCapacity; ++b) {
      play::session::Records records;
      for (std::size_t r = 0; r < kRecordsPerBatch; ++r) {
        const auto ship = pt::ship(1 + random() % kMatchShips);
        if (r % 2 == 0) {
          // The cast comes before the subtraction because random() is unsigned: a draw of 30 gives
          // -70, where unsigned arithmetic would wrap. The range is -100 to 99.
          records.emplace_back(tick, proto::ShipChange{ship, {int(random() % 200) - 100, 0, 0}, {}});
        } else {
          records.emplace_back(tick, proto::Health{ship, {std::uint32_t(random() % 900), 100}, 0});
        }
      }
      (void)sender.try_send(play::session::session_event::Batch{{std::move(records), kNow, 0ns, std::nullopt, 0}});
      // Sixteen batches share a tick, so a full channel of 4096 spans 256 ticks.
      if (b % 16 == 15) ++tick;
    }
    state.ResumeTiming();
    auto stepped = root.step({parts, tree.root(), gpu, kNow});
    benchmark::DoNotOptimize(stepped);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * play::session::kSessionEventCapacity));
  // Zero when the last step emptied the channel; anything more means it took fewer batches than
  // the item count above assumes.
  state.counters["left_waiting"] = static_cast<double>(std::get<play::state::Welcomed>(play::PlayProbe::state(root)).session.events.len());
  root.become(play::state::Idle{});
}
BENCHMARK(BM_StepTaking4096Batches)->Unit(benchmark::kMillisecond);

}  // namespace
