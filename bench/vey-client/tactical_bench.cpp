// The tactical overlays' frame work on a busy scene (40 own ships, 12 teammates, 60 contacts, 30
// of the contacts' locks on own ships and 8 own locks): the lock entries with the threats, the
// ring set with the selected ship's own ranges and the courses of every own ship, against the inputs that work reads (one
// `Ships::locks()` and one `Ships::seen_all` of the same scene), with the heap allocations of each
// frame; and the missile reach against a bare loop of the same launch and guide steps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "bench/support/allocation_counter.hpp"
#include "shader-common/src/missile.hpp"
#include "vey-client/src/play/picture/orders.hpp"
#include "vey-client/src/play/ui/tactical/courses.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"
#include "vey-client/src/play/ui/tactical/rings.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/src/play/ui/weapons/reach.hpp"
#include "vey-client/tests/support/picture/stand_ins.hpp"

namespace {

namespace picture = vey_client::play::picture;
namespace ui = vey_client::play::ui;
namespace proto = vey_protocol;
namespace sc = vey_shader_common;
using picture::testing::ship;

// Ships 1–40 are the viewer's (Alpha), 41–52 a teammate's, 101–160 the enemy's (Bravo).
struct BusyScene {
  // The steps depend on each other: tables and layout are filled first because opening the picture
  // takes both, the batch then puts the ships in the picture, and the locks and the selection name
  // ships from that batch.
  BusyScene() : orders(41, 0) {
    tables.kinds = picture::testing::kinds();
    tables.bodies = picture::testing::bodies();
    layout = std::make_shared<const vey_asset::field::FieldLayout>(picture::testing::field_layout());
    // The member is an optional because the picture comes from open(), which can run only after
    // the tables and the layout are set.
    match.emplace(std::move(*picture::Picture::open(gpu, picture::testing::welcome(), 10, layout, tables)));
    std::vector<std::pair<proto::Tick, proto::StreamRecord>> batch;
    // Each ship takes two records at tick 20, its appearance and then its whole state. The last
    // argument of appears follows the id within its hundred, so ships 1 and 101 both get 2.
    const auto add = [&](std::uint64_t id, std::uint64_t owner, proto::Team team) {
      batch.push_back({20, picture::testing::appears(id, owner, team, std::uint16_t(id % 100 + 1))});
      batch.push_back({20, proto::ShipWhole{ship(id), picture::testing::wire_motion(20, 0)}});
    };
    for (std::uint64_t id = 1; id <= 40; ++id) add(id, 1, proto::Team::Alpha);
    for (std::uint64_t id = 41; id <= 52; ++id) add(id, 2, proto::Team::Alpha);
    for (std::uint64_t id = 101; id <= 160; ++id) add(id, 3, proto::Team::Bravo);
    (void)match->apply(batch, orders, tables.kinds, picture::RenderTime{20, 0.0f}, tables.bodies, nullptr);
    picture::Ships& ships = match->contents.ships;
    // Enemy ships 101 to 130 each lock a different own ship, 1 to 30, since k stays below 40 and
    // the modulo never wraps. Every third lock, from k = 0, is still being made: 10 in the making
    // and 20 held.
    for (std::uint64_t k = 0; k < 30; ++k) {
      const proto::LockState state = k % 3 == 0 ? proto::LockState{proto::lock_state::Making{60}} : proto::lock_state::Held{};
      ships.lock(proto::LockChange{ship(101 + k), ship(1 + k % 40), state}, 20);
    }
    // The own locks alternate between ships 1 and 2, so each holds four: ship 1 has 101, 103, 105
    // and 107, and ship 2 has the even ones up to 108.
    for (std::uint64_t k = 0; k < 8; ++k) {
      ships.lock(proto::LockChange{ship(1 + k % 2), ship(101 + k), proto::lock_state::Held{}}, 20);
    }
    // Ship 1 is selected because it sits on both sides of the locks: it holds four, and 101 is
    // making one on it.
    state.selection.ship = ship(1);
  }

  // Declared before the picture that is opened on it, so it is destroyed after it.
  picture::testing::FakeGpu gpu;
  picture::AssetTables tables;
  std::shared_ptr<const vey_asset::field::FieldLayout> layout;
  picture::orders::OrderList orders;
  std::optional<picture::Picture> match;
  ui::Ui state = ui::Ui::at(sc::GridPos{0, 0, 0});
  ui::settings::UiSettings settings;
};

void BM_TacticalFrame(benchmark::State& bench) {
  BusyScene scene;
  const ui::PictureView view(*scene.match, scene.tables);
  const proto::ShipClass& own_class = *scene.match->contents.classes.find(proto::ClassId{0});
  std::vector<vey_render::overlay::Overlay> entries;
  std::vector<ui::tactical::Drawn> drawn;
  // The two vectors live outside the lambda, so their capacity carries over from frame to frame,
  // while the ring set is made anew in each frame.
  const auto frame = [&] {
    entries.clear();
    ui::tactical::lock_marks(scene.state, scene.settings, view, {20, 0.0f}, entries);
    const auto set = ui::tactical::ring_set(true, sc::GridPos{0, 0, 0}, ui::tactical::PlaneCentre::SelectedShip,
                                            sc::GridPos{0, 0, 128 * 4000}, {0, 0, 0},
                                            ui::tactical::own_ranges(own_class, 2400.0f));
    ui::tactical::courses(drawn, scene.state, scene.settings, view, {20, 0.0f});
    benchmark::DoNotOptimize(set.rings.data());
    benchmark::DoNotOptimize(drawn.data());
    benchmark::DoNotOptimize(entries.data());
  };
  // Ten untimed frames let the kept vectors grow to their size, so that growth is not counted as a
  // cost of the steady frame.
  for (int i = 0; i < 10; ++i) frame();
  const std::uint64_t before = allocations.load();
  for (auto _ : bench) frame();
  // kAvgIterations divides the difference by the number of iterations: 3000 allocations over 1000
  // frames would show as 3.
  bench.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
  // Each frame clears the list first, so this is the count of the last frame and not a running
  // total.
  bench.counters["entries"] = static_cast<double>(entries.size());
}
BENCHMARK(BM_TacticalFrame);

// What the frame's work reads: the picture's locks and its seen ships, once each.
void BM_TacticalInputs(benchmark::State& bench) {
  BusyScene scene;
  const picture::Contents& contents = scene.match->contents;
  for (auto _ : bench) {
    const auto locks = contents.ships.locks();
    const auto seen = contents.ships.seen_all(contents.viewer);
    benchmark::DoNotOptimize(locks.data());
    benchmark::DoNotOptimize(seen.data());
  }
}
BENCHMARK(BM_TacticalInputs);

// Returns a copy because the class table is a local, and a reference into it would dangle.
proto::ShipClass reach_class() {
  const auto classes = picture::testing::shown_classes();
  return *classes.find(proto::ClassId{0});
}

// The class and the body are made once, before the loop, so only reach_m is timed.
void BM_ReachOfAClass(benchmark::State& bench) {
  const proto::ShipClass ship_class = reach_class();
  const auto body = picture::testing::body();
  for (auto _ : bench) benchmark::DoNotOptimize(ui::weapons::reach::reach_m(ship_class, *body, 100));
}
BENCHMARK(BM_ReachOfAClass);

// The same launch and guide steps with nothing around them.
void BM_ReachBareFlight(benchmark::State& bench) {
  // Class and body are the ones BM_ReachOfAClass uses, which makes the two times comparable. The
  // class must have a launcher and the body at least one launch cell, as both are read unchecked.
  const proto::ShipClass ship_class = reach_class();
  const auto body = picture::testing::body();
  const sc::MissileFlight& flight = ship_class.launcher->flight;
  const auto& first = body->launch_cells->cells.front();
  const sc::LaunchCell cell = sc::LaunchCell::of(first.position, first.rotation);
  sc::MotionSegment still{};
  still.orientation = *sc::Orientation::round(sc::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  // Shares the launcher's orientation and zero motion; only its position is set, once per flight.
  sc::MotionSegment aim = still;
  const std::uint32_t last = sc::ticks_of(flight.lifetime_s);
  for (auto _ : bench) {
    // Launched again in every iteration because guide advances the missile in place, and a spent
    // one would end the next flight early.
    auto launched = sc::launch(0, still, 0, cell, body->ellipsoid.semi_axes(), flight, 100.0f,
                               sc::vec4(1.0f, 0.0f, 0.0f, 0.0f));
    sc::MissileState missile = launched->first;
    // The target stands still on the x axis, as far from the missile's starting point as the reach
    // code places its own aim.
    aim.position = *missile.position.moved(sc::vec3(ui::weapons::reach::aim_distance_m(flight), 0.0f, 0.0f));
    const std::optional<sc::TargetMotion> target = sc::TargetMotion{0, aim};
    const std::optional<sc::LaunchState> launcher = launched->second;
    // The launch is tick 0, so guiding starts at 1. The flight ends when guide returns true, or
    // after the earlier of the lifetime's last tick and the missile's own expiry.
    for (std::uint32_t k = 1; k <= last && k <= missile.expiry_tick; ++k) {
      if (sc::guide(missile, flight, target, launcher, k)) break;
    }
    benchmark::DoNotOptimize(missile.position);
  }
}
BENCHMARK(BM_ReachBareFlight);

}  // namespace
