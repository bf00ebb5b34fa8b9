// The in-match panel pass on a busy match (1920 × 1080: 40 own ships in formations of five with
// ship 1 selected on a 10-point path, 12 teammates, 60 contacts, 30 volleys, 8 locks, 5 toasts, an
// enemy picked for the item panel) through the UI pass, against replaying the same frame's
// recorded draw calls on bare toolkit draw lists (the floor of drawing those shapes and texts at
// all); and the heap allocations of the pass's frames 11 to 110, counting the toolkit's own through
// its allocator hooks as well as every `operator new`.
// The panels write their texts into the record's text room and work through lists the record
// keeps, and read the seen ships the frame walks once and lends to the view (as the in-match frame
// does), so frames 11 to 110 take no heap; each text is laid out once, when first painted.
// The floor is the least work that paints the same shapes and texts: one toolkit call each, with
// no layout and no picture read. The enemy locks are made once a frame, in the frame's one record
// lent through the view (here as the frame lends it), and read by every panel, label and mark.
// The facade keeps each text laid out from frame to frame, so a steady frame lays none out again,
// and finds it by hashing and comparing its runs where they lie (the place the last frame's text
// of the same rank took is tried first); a draw call finds its layer by the
// address of its name, and the rows name their ships from the frame's seen ships. With repetitions
// interleaved at random (load 20 to 27), the pass takes 1.65 to 1.69 times its floor in wall time
// and 1.66 to 1.72 in CPU time (2.15 to 2.48 and 2.11 to 2.39 for the build before, run beside it),
// within the goal of at most twice. By callgrind the pass takes 1.17 million instructions a frame
// (1.35 before): the panels 0.90 million (the fleet 0.42, the overview 0.22, the deck 0.12), the
// toolkit's end of frame 0.24.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/support/allocation_counter.hpp"
#include "bench/support/bare_replay.hpp"
#include "bench/support/bench_picture.hpp"
#include "vey-client/src/play/ui/panels/panels.hpp"
#include "vey-client/src/play/ui/pass/ui_pass.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-client/tests/support/picture/stand_ins.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"
#include "vey-render/src/face/ui.hpp"

namespace panels_bench {

namespace picture = vey_client::play::picture;
namespace ui = vey_client::play::ui;
namespace pass = vey_client::play::ui::pass;
namespace panels = vey_client::play::ui::panels;
namespace proto = vey_protocol;
using Rec = pass::testing::RecordingUiContext;
using vey_shader_common::GridPos;
using vey_shader_common::vec3;

constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;
const ui::Instant kNow = ui::Instant{} + std::chrono::hours(1000);

// The toolkit's allocations, counted beside `allocations` while the hooks are in.
std::atomic<std::uint64_t> toolkit_allocations{0};
void* counted_alloc(std::size_t size, void*) {
  toolkit_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void counted_free(void* block, void*) { std::free(block); }

// The busy match: the viewer's ships 1 to 40 in formations of five (ship 1 on a path of 10
// points), teammate ships 41 to 52, enemy ships 101 to 160, all drawn ahead of the camera.
struct BusyMatch : vey_bench::BenchPicture {
  BusyMatch() {
    std::vector<Record> batch;
    std::mt19937 random(60);
    std::uniform_real_distribution<float> across(-0.3f, 0.3f);
    std::uniform_real_distribution<float> depth(2000.0f, 20000.0f);
    const auto place = [&] {
      const float d = depth(random);
      return *GridPos{}.moved(vec3(across(random) * d, across(random) * d, -d));
    };
    for (std::uint64_t id = 1; id <= 40; ++id) {
      add_ship(batch, id, picture::testing::appears(id, 1, proto::Team::Alpha, std::uint16_t(id)), place());
    }
    for (std::uint64_t id = 41; id <= 52; ++id) {
      add_ship(batch, id, picture::testing::appears(id, 2, proto::Team::Alpha, std::uint16_t(id)), place());
    }
    for (std::uint64_t id = 101; id <= 160; ++id) {
      add_ship(batch, id, picture::testing::appears(id, 3, proto::Team::Bravo, std::uint16_t(id)), place());
    }
    apply(batch, picture::RenderTime{kStart, 0.0f});
    picture::Contents& c = picture->contents;
    std::vector<proto::Waypoint> path;
    for (std::uint8_t w = 1; w <= 10; ++w) {
      path.push_back(proto::Waypoint{proto::WaypointId{w}, *proto::WirePosition::round(place()), std::nullopt});
    }
    c.ships.standing(picture::testing::ship(1),
                     proto::StandingOrders{proto::movement::Path{*proto::Path::make(std::move(path))}, std::nullopt,
                                           std::nullopt, std::nullopt});
    for (std::uint64_t id = 2; id <= 40; ++id) {
      const std::uint64_t leader = id - (id - 1) % 5;
      if (leader == id) continue;
      c.ships.standing(picture::testing::ship(id),
                       proto::StandingOrders{proto::movement::Formation{picture::testing::ship(leader), proto::Slot{0, 0, 0}},
                                             std::nullopt, std::nullopt, std::nullopt});
    }
    // Eight locks: ship 1 holds two, six enemies are making or hold one on own ships.
    const auto lock = [&](std::uint64_t locker, std::uint64_t target, std::optional<proto::Tick> made_at) {
      std::optional<proto::LockState> state = proto::lock_state::Held{};
      if (made_at) state = proto::LockState{proto::lock_state::Making{*made_at}};
      c.ships.lock(proto::LockChange{picture::testing::ship(locker), picture::testing::ship(target), state}, kStart);
    };
    lock(1, 101, std::nullopt);
    lock(1, 102, kStart + 40);
    for (std::uint64_t i = 0; i < 6; ++i) lock(103 + i, 1 + i, i % 2 == 0 ? std::optional<proto::Tick>() : kStart + 60);
  }
};

// The frame's inputs over the busy match: ship 1 selected, an enemy picked, 30 volleys, 5 toasts.
struct BusyPanels {
  BusyPanels() : view(*match.picture, match.tables) {
    // The seen ships are walked once a frame and lent to the view, as the in-match frame does.
    match.picture->contents.ships.seen_all(match.picture->contents.viewer, seen);
    view.lend_seen(&seen);
    // So are the enemy locks and their threats, which the panels read in place of their own.
    ui::tactical::make_locks(view, locks);
    view.lend_locks(&locks);
    ui.selection.ship = picture::testing::ship(1);
    ui.selection.item = ui::Item{ui::item::Ship{picture::testing::ship(101)}};
    for (std::uint64_t v = 0; v < 30; ++v) {
      const bool enemy = v % 2 == 0;
      const auto missile = *proto::MissileId::make(1000 + v);
      ui.watch.volleys.push_back(ui::ShownVolley{
          picture::Volley{picture::testing::ship(enemy ? 101 + v : 1 + v), std::nullopt,
                          picture::testing::ship(enemy ? 1 + v % 40 : 101 + v), missile,
                          picture::team_byte(enemy ? proto::Team::Bravo : proto::Team::Alpha)},
          missile, *GridPos{}.moved(vec3(100.0f * static_cast<float>(v), 0.0f, -3000.0f)), {}, 6});
    }
    for (int t = 0; t < 5; ++t) {
      ui.notices.notes.toast("Frigate 1 on Frigate 101: lasers of 3", panels::notes::ToastKind::Plain, kNow);
    }
  }
  panels::PanelsIn in() const {
    return panels::PanelsIn{.now = kNow, .ui = ui, .settings = settings, .bindings = bindings, .view = view,
                            .drawn_origin = {}, .problems = {}, .pick_banner = banner,
                            .time = {vey_bench::BenchPicture::kStart, 0.0f}};
  }

  BusyMatch match;
  std::vector<picture::SeenShip> seen;
  ui::tactical::FrameLocks locks;
  ui::PictureView view;
  ui::Ui ui = ui::Ui::at(GridPos{});
  ui::settings::UiSettings settings;
  ui::keys::Bindings bindings = ui::keys::Bindings::of(ui::keys::Preset{}, {});
  std::optional<ui::PickLook> banner;
};

void BM_PanelsBusy(benchmark::State& state) {
  ImGuiMemAllocFunc alloc_was = nullptr;
  ImGuiMemFreeFunc free_was = nullptr;
  void* data_was = nullptr;
  ImGui::GetAllocatorFunctions(&alloc_was, &free_was, &data_was);
  ImGui::SetAllocatorFunctions(counted_alloc, counted_free);
  {
    BusyPanels busy;
    pass::UiPass ui;
    vey_render::ui::UiFrame kept;
    const pass::FrameShape shape{.width = kWidth, .height = kHeight};
    panels::PanelsOut out;
    const panels::PanelsIn in = busy.in();
    const picture::Contents& contents = busy.match.picture->contents;
    const auto layout = [&](pass::UiContext& context) {
      contents.ships.seen_all(contents.viewer, busy.seen);  // the frame's one walk, into its kept room
      panels::panels(context, in, out);
    };
    // Frames 1 to 10 warm up; frames 11 to 110 are counted, then the timed loop runs.
    for (int i = 0; i < 10; ++i) ui.run(shape, kept, layout);
    const std::uint64_t heap_before = allocations.load();
    const std::uint64_t toolkit_before = toolkit_allocations.load();
    for (int i = 0; i < 100; ++i) ui.run(shape, kept, layout);
    state.counters["heap_allocations_frames_11_to_110"] = static_cast<double>(allocations.load() - heap_before);
    state.counters["toolkit_allocations_frames_11_to_110"] =
        static_cast<double>(toolkit_allocations.load() - toolkit_before);
    for (auto _ : state) {
      ui.run(shape, kept, layout);
      benchmark::DoNotOptimize(kept.primitives.vertices().data());
    }
    state.counters["rows"] = static_cast<double>(out.rows.size());
    state.counters["vertices"] = static_cast<double>(kept.primitives.vertices().size());
  }
  ImGui::SetAllocatorFunctions(alloc_was, free_was, data_was);
}
BENCHMARK(BM_PanelsBusy);

// The same frame's calls, recorded once, drawn again straight onto bare draw lists (one for the
// middle layers, one for the tips) with the toolkit's own font: no facade, no layers, no layout,
// no panels.
void BM_PanelsReplayBare(benchmark::State& state) {
  Rec recorded{pass::Vec2{kWidth, kHeight}};
  {
    BusyPanels busy;
    panels::PanelsOut out;
    panels::panels(recorded, busy.in(), out);
  }
  vey_bench::time_bare_replay(state, recorded, kWidth, kHeight);
}
BENCHMARK(BM_PanelsReplayBare);

}  // namespace panels_bench
