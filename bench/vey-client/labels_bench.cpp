// Marks and labels: one frame of the mark separation at 300 shown ships against its solve alone
// over the same marks (the frame's true places, groups and easing are the rest); the label pass on a busy
// scene (300 enemy names, a path of 10 points, 10 rings, bearings every 10°) against laying out and
// painting the same texts with `Out::fixed` alone; and the pass with every ring and spoke blocked
// by 400 taken rectangles, steady and with every search made anew, against as many bare clearance
// scans of them. Each reports its heap allocations per frame; the passes write into lists and a
// text kept from frame to frame, and read a seen-ship list lent to the view, as the frame's do.
// Measured at load 30 (5 repetitions, medians): the busy pass takes no heap in a steady frame.
// The pass keeps its searches from frame to frame (labels/search_memo.hpp), and a search asks the
// rectangle that blocked its last box first (`labels::Blocker`). One core, load 2-6, three runs of
// 5 repetitions (medians): the steady blocked pass 18-21 µs, 0.016-0.019 times the bare scans'
// 1.07-1.30 ms; with every search anew 0.62-0.66 ms, 0.50-0.58 times them.
// FIXME: the bare scans are not the least work the blocked pass does. Tried: a floor that walks its
// boxes round circles and along spokes as the searches do, each search through a `Blocker`: 1.13 to
// 1.30 ms, slower than the pass it should bound (the pass's own rings and spokes meet fewer boxes on
// screen). A true floor replays the boxes the pass tries, which it does not hand out.
#include <algorithm>
#include <cmath>
#include <ranges>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/allocation_counter.hpp"
#include "bench/support/bench_picture.hpp"
#include "bench/support/null_ui_context.hpp"
#include "vey-client/src/play/ui/labels/labels.hpp"
#include "vey-client/src/play/ui/labels/search.hpp"
#include "vey-client/src/play/ui/push.hpp"
#include "vey-client/src/play/ui/screen_mark.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/tests/support/picture/stand_ins.hpp"

namespace {

namespace picture = vey_client::play::picture;
namespace ui = vey_client::play::ui;
namespace labels = vey_client::play::ui::labels;
namespace pass = vey_client::play::ui::pass;
namespace proto = vey_protocol;
using vey_shader_common::GridPos;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;
constexpr float kFov = 0.8726646f;
constexpr std::uint64_t kShips = 300;

// A picture of the viewer's ship 1 and 299 enemies drawn ahead of the camera, crowded on screen,
// every enemy locked by ship 1 so that each is a name candidate.
struct BusyMatch : vey_bench::BenchPicture {
  BusyMatch() {
    std::vector<Record> batch;
    std::mt19937 random(300);
    std::uniform_real_distribution<float> across(-0.35f, 0.35f);
    std::uniform_real_distribution<float> depth(2000.0f, 20000.0f);
    for (std::uint64_t id = 1; id <= kShips; ++id) {
      const bool own = id == 1;
      const float d = own ? 1000.0f : depth(random);
      const GridPos at =
          *GridPos{}.moved(vec3(own ? 0.0f : across(random) * d, own ? 0.0f : across(random) * d * 0.6f, -d));
      add_ship(batch, id,
               picture::testing::appears(id, own ? std::optional<std::uint64_t>(1) : std::optional<std::uint64_t>(2),
                                         own ? proto::Team::Alpha : proto::Team::Bravo, std::uint16_t(id)),
               at);
    }
    apply(batch, picture::RenderTime{20, 0.0f});
    for (std::uint64_t id = 2; id <= kShips; ++id) {
      picture->contents.ships.lock(proto::LockChange{picture::testing::ship(1), picture::testing::ship(id),
                                                     proto::LockState{proto::lock_state::Held{}}},
                                   20);
    }
  }
};

ui::camera::Projection level_projection() {
  const vec4 level(0.0f, 0.0f, 0.0f, 1.0f);
  return ui::camera::Projection{vey_render::view::CameraPose{1, 0.0f, GridPos{}, level, kFov}, kWidth, kHeight,
                                vey_shader_common::View::make(GridPos{}, level, 20, 0.0f, kFov, kWidth, kHeight, 0.5f)};
}

void PushUpdate300(benchmark::State& state) {
  BusyMatch match;
  const ui::PictureView view(*match.picture, match.tables);
  const ui::camera::Projection camera = level_projection();
  ui::push::Push push;
  for (int i = 0; i < 10; ++i) push.update(true, {}, view, {20, 0.0f}, camera.view, 20.0f);  // steady
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    push.update(true, {}, view, {20, 0.0f}, camera.view, 20.0f);
    benchmark::DoNotOptimize(push.offsets.size());
  }
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["free_marks"] = static_cast<double>(push.targets.size());
}
BENCHMARK(PushUpdate300);

// The floor under the separation: its solve alone over the same free marks, from where the steady
// frame starts them, pushed by the same group centres: the least work that gives the same offsets.
void PushBareSolve(benchmark::State& state) {
  BusyMatch match;
  const ui::PictureView view(*match.picture, match.tables);
  const ui::camera::Projection camera = level_projection();
  ui::push::Push push;
  for (int i = 0; i < 10; ++i) push.update(true, {}, view, {20, 0.0f}, camera.view, 20.0f);
  const auto true_place = [&](proto::ShipId ship) {
    const auto s = ui::screen_point(camera.view, view.drawn(ship, GridPos{}, {20, 0.0f})->place);
    return ui::push::vec2(s->x, s->y);
  };
  std::vector<ui::push::Mark> marks;
  for (const auto& [ship, target] : push.targets.entries()) {
    const ui::push::vec2 at = true_place(ship);
    marks.push_back(ui::push::Mark{ship, at, {at.x + target.x, at.y + target.y}});
  }
  // The kept groups' centres: each group's first member and its members' mean true place.
  std::vector<ui::push::Centre> centres;
  for (const auto& [ship, root] : push.roots.entries()) {
    const ui::push::vec2 at = true_place(ship);
    const auto held = std::ranges::find(centres, root, &ui::push::Centre::first);
    if (held == centres.end()) {
      centres.push_back(ui::push::Centre{root, at});
    } else {
      held->at = ui::push::vec2(held->at.x + at.x, held->at.y + at.y);
    }
  }
  for (ui::push::Centre& centre : centres) {
    const auto members = std::ranges::count(push.roots.entries() | std::views::values, centre.first);
    centre.at = ui::push::vec2(centre.at.x / float(members), centre.at.y / float(members));
  }
  std::vector<ui::push::Mark> trial = marks;
  ui::push::SolveRoom room;
  int iterations = 0;
  for (auto _ : state) {
    std::ranges::copy(marks, trial.begin());
    iterations = ui::push::solve(trial, centres, room);
    benchmark::DoNotOptimize(trial.data());
  }
  state.counters["iterations"] = iterations;
  state.counters["centres"] = static_cast<double>(centres.size());
}
BENCHMARK(PushBareSolve);

// The busy scene's label input: ship 1 selected with a path of 10 points, 10 rings, bearings every 10°.
struct BusyLabels {
  explicit BusyLabels(BusyMatch& match) : view(*match.picture, match.tables) {
    // The frame makes the seen ships once and lends them to its view for the whole frame.
    view.contents().ships.seen_all(view.contents().viewer, seen);
    view.lend_seen(&seen);
    ui.selection.ship = picture::testing::ship(1);
    settings.bearing_labels = ui::settings::BearingLabels::Every10;
    ui::PathDraft draft{{}, std::nullopt, picture::testing::ship(1), 10};
    for (std::uint8_t i = 0; i < 10; ++i) {
      const GridPos at = *GridPos{}.moved(vec3(150.0f * float(i) - 700.0f, -100.0f, -1500.0f - 300.0f * float(i)));
      draft.points.push_back(proto::Waypoint{proto::WaypointId{std::uint8_t(i + 1)}, *proto::WirePosition::round(at), std::nullopt});
    }
    ui.drafts.slot = ui::drafting::Path{draft};
    ui::tactical::courses(courses, ui, settings, view, {20, 0.0f});
    rings.centre = *GridPos{}.moved(vec3(0.0f, -200.0f, -3000.0f));
    rings.step = 200.0f;
    for (int i = 1; i <= 6; ++i) rings.rings.push_back({200.0f * float(i), ui::tactical::RingOf::Plane});
    rings.rings.push_back({8000.0f, ui::tactical::RingOf::Radar});
    rings.rings.push_back({1500.0f, ui::tactical::RingOf::Lasers});
    rings.rings.push_back({4000.0f, ui::tactical::RingOf::Missiles});
    rings.rings.push_back({600.0f, ui::tactical::RingOf::Pd});
  }
  [[nodiscard]] labels::LabelIn in() const {
    return labels::LabelIn{view, ui, settings, bindings, camera, {20, 0.0f}, rings, courses};
  }

  std::vector<picture::SeenShip> seen;
  ui::PictureView view;
  ui::Ui ui = ui::Ui::at(GridPos{});
  ui::settings::UiSettings settings;
  ui::keys::Bindings bindings = ui::keys::Bindings::of(ui::keys::Preset{}, {});
  ui::camera::Projection camera = level_projection();
  ui::tactical::RingSet rings;
  std::vector<ui::tactical::Drawn> courses;
};

void LabelPassBusy(benchmark::State& state) {
  BusyMatch match;
  const BusyLabels scene(match);
  vey_bench::NullUiContext context(kWidth, kHeight);
  const pass::Rect panels[] = {{{0, 0}, {kWidth, 40}}, {{0, 800}, {300, kHeight}}, {{1600, 200}, {kWidth, 900}}};
  // The pass writes into lists kept from frame to frame, as the in-match frame keeps them.
  labels::LabelRoom room;
  for (int i = 0; i < 3; ++i) labels::labels(context, scene.in(), panels, room);
  const std::uint64_t before = allocations.load();
  std::size_t boxes = 0;
  for (auto _ : state) {
    labels::labels(context, scene.in(), panels, room);
    boxes = room.out.boxes.size();
    benchmark::DoNotOptimize(room.out.boxes.data());
  }
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["labels"] = static_cast<double>(boxes);
}
BENCHMARK(LabelPassBusy);

// The same labels laid out and painted where the pass put them, with `Out::fixed` alone.
void LabelPassFixedOnly(benchmark::State& state) {
  BusyMatch match;
  const BusyLabels scene(match);
  vey_bench::NullUiContext context(kWidth, kHeight);
  const pass::Rect panels[] = {{{0, 0}, {kWidth, 40}}, {{0, 800}, {300, kHeight}}, {{1600, 200}, {kWidth, 900}}};
  labels::LabelRoom room;
  labels::labels(context, scene.in(), panels, room);
  const labels::LabelsOut& placed = room.out;
  for (auto _ : state) {
    labels::Out out(context, {kWidth, kHeight}, panels);
    for (const ui::LabelBox& box : placed.boxes) {
      out.fixed(box.text, {255, 255, 255, 255}, labels::Anchor::kTopLeft, box.tip, box.rect.min);
    }
    benchmark::DoNotOptimize(out.boxes.data());
  }
  state.counters["labels"] = static_cast<double>(placed.boxes.size());
}
BENCHMARK(LabelPassFixedOnly);

// 400 rectangles over the whole screen, 6 points apart: nothing finds room.
std::vector<pass::Rect> wall() {
  std::vector<pass::Rect> out;
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 20; ++j) {
      const float x = kWidth / 20 * float(i);
      const float y = kHeight / 20 * float(j);
      out.push_back({{x, y}, {x + kWidth / 20 - 5, y + kHeight / 20 - 5}});
    }
  }
  return out;
}

// The pass with the rings and spokes alone, all blocked by the wall; where `anew`, with every
// search made anew, as in a frame whose view moved: the taken rectangles alternate between the
// wall and the wall with its first rectangle half a point over, which the kept searches see as a
// change.
void blocked_pass(benchmark::State& state, bool anew) {
  BusyMatch match;
  BusyLabels scene(match);
  scene.ui.selection.ship.reset();  // no names, no path: the rings and spokes alone
  scene.ui.drafts.slot = ui::drafting::None{};
  scene.courses.clear();
  vey_bench::NullUiContext context(kWidth, kHeight);
  const std::vector<pass::Rect> taken = wall();
  std::vector<pass::Rect> moved = taken;
  moved[0].min.x += 0.5f;
  moved[0].max.x += 0.5f;
  labels::LabelRoom room;
  labels::labels(context, scene.in(), taken, room);
  const std::uint64_t before = allocations.load();
  bool odd = false;
  for (auto _ : state) {
    odd = anew && !odd;
    labels::labels(context, scene.in(), odd ? moved : taken, room);
    benchmark::DoNotOptimize(room.out.boxes.data());
  }
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
}
void LabelPassBlocked(benchmark::State& state) { blocked_pass(state, false); }
BENCHMARK(LabelPassBlocked);
void LabelPassBlockedAnew(benchmark::State& state) { blocked_pass(state, true); }
BENCHMARK(LabelPassBlockedAnew);

// As many clearance scans of the same rectangles as the blocked pass makes fits: 145 per ring and
// 29 per spoke, each a scan of every taken rectangle.
void LabelBareClearanceScans(benchmark::State& state) {
  const std::vector<pass::Rect> taken = wall();
  const int fits = 10 * (1 + 2 * labels::search::kRingSteps) + 36 * 29;
  for (auto _ : state) {
    int free = 0;
    for (int f = 0; f < fits; ++f) {
      const pass::Rect candidate{{float(f % 1900), 500.0f}, {float(f % 1900) + 34.0f, 519.0f}};
      free += labels::free_of(candidate, taken) ? 1 : 0;
    }
    benchmark::DoNotOptimize(free);
  }
  state.counters["fits"] = fits;
}
BENCHMARK(LabelBareClearanceScans);

}  // namespace
