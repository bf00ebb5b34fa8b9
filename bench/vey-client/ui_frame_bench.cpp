// The in-match frame in a busy match: 200 drawn ships (ten of them the viewer's, each with a path
// of 32 waypoints) and 500 read-back volleys, against a floor that projects the same ships, volleys
// and path points once through the frame's view and compares the frame's last overlays with its
// new (the least work that gives what the frame hands out: every ship and volley placed on the
// screen once, and the overlays compared to their end); and the heap allocations of the frame's
// steady state (the goal is none).
// The steady frame makes no heap allocation.
// FIXME: the busy frame takes about 4.5 times its floor in CPU time (4.4 to 4.6 over seven
// interleaved runs of seven on one core at load 2, where the frame before these changes took 4.4 to
// 5.0 in the same runs; at load 8 to 10, 4.5 to 4.75 in six of seven and 5.8 in one whose busy
// median was half again the others'), where the goal is at most five in every run with room for the
// machine's noise: about 0.85 million instructions a steady frame by callgrind against the floor's
// 0.21 (two runs of different lengths with as many set-ups; 0.92 before by the same count). The
// nearest volleys' order is kept while the volleys, the eye and the count are, the key labels are
// kept with the bindings, and the seen ships while the ship table keeps its stamp. By callgrind,
// per frame, what is left is: the panels about 230 k (the overview 90, the fleet 88 with each row
// about 9 k of small texts and tips, the deck 54), placing and marking the ships 160 (111 of it the
// view's placing, which the floor does too), the hit test 85 (the group mark boxes 15 and the legs'
// bounds 15 of it), composing the overlays 70 (the courses' waypoints most of it) and comparing
// them 48 (the floor compares too), bringing the volleys forward 67 and projecting them 54 (the
// floor projects them too), the labels 45, the derived step 26 and watching the paths 25. Well
// under five (0.78 million) wants the fleet rows' words kept while their inputs are, tips written
// only when hovered, and the courses' waypoints composed once while their paths and the hover are
// as they were.
#include <chrono>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/allocation_counter.hpp"
#include "bench/support/bench_picture.hpp"
#include "bench/support/null_ui_context.hpp"
#include "shader-common/src/overlay.hpp"
#include "vey-client/src/play/picture/orders.hpp"
#include "vey-client/src/play/ui/frame/ui_out.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-client/tests/support/picture/stand_ins.hpp"
#include "vey-render/src/face/readbacks.hpp"

namespace {

namespace picture = vey_client::play::picture;
namespace ui = vey_client::play::ui;
namespace pass = vey_client::play::ui::pass;
namespace proto = vey_protocol;
using vey_shader_common::GridPos;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

constexpr std::uint64_t kFrameShips = 200;
constexpr std::uint64_t kFramePaths = 10;
constexpr std::uint8_t kFramePoints = 32;
constexpr std::uint64_t kFrameVolleys = 500;
constexpr float kFrameWidth = 1280.0f;
constexpr float kFrameHeight = 800.0f;

// 200 ships spread 2 to 20 km ahead of a camera that looks at them; the viewer owns the first ten,
// each with a path of 32 waypoints; 500 volleys among them, each launched by one ship at another
// and read back from the GPU where the floor projects it.
struct BusyMatch : vey_bench::BenchPicture {
  BusyMatch() {
    std::vector<Record> batch;
    std::mt19937 random(200);
    std::uniform_real_distribution<float> across(-0.3f, 0.3f);
    std::uniform_real_distribution<float> depth(2000.0f, 20000.0f);
    for (std::uint64_t id = 1; id <= kFrameShips; ++id) {
      const bool own = id <= kFramePaths;
      const float d = depth(random);
      const GridPos at = *GridPos{}.moved(vec3(across(random) * d, across(random) * d, -d));
      add_ship(batch, id, picture::testing::appears(id, own ? std::optional<std::uint64_t>(1) : std::nullopt), at);
      places.push_back(at);
      ids.push_back(picture::testing::ship(id));
    }
    for (std::uint64_t v = 0; v < kFrameVolleys; ++v) {
      const std::uint64_t chain = kFirstChain + v * kVolleyMembers;
      batch.push_back({kStart, picture::testing::launch(picture::testing::ship(1 + v % kFrameShips), chain,
                                                        kVolleyMembers,
                                                        picture::testing::ship(1 + (v * 7 + 3) % kFrameShips), kStart, 2)});
    }
    apply(batch, picture::RenderTime{25, 0.0f});
    for (std::uint64_t id = 1; id <= kFramePaths; ++id) {
      std::vector<proto::Waypoint> waypoints;
      for (std::uint8_t w = 0; w < kFramePoints; ++w) {
        const float d = depth(random);
        const GridPos at = *GridPos{}.moved(vec3(across(random) * d, 0.0f, -d));
        waypoints.push_back(proto::Waypoint{proto::WaypointId{w}, *proto::WirePosition::round(at), std::nullopt});
        points.push_back(waypoints.back().at.grid());
      }
      picture->contents.ships.standing(
          picture::testing::ship(id),
          proto::StandingOrders{proto::movement::Path{*proto::Path::make(std::move(waypoints))}, std::nullopt,
                                std::nullopt, std::nullopt});
    }
    for (std::uint64_t v = 0; v < kFrameVolleys; ++v) {
      const float d = depth(random);
      volleys.push_back(*GridPos{}.moved(vec3(across(random) * d, across(random) * d, -d)));
      read_back.push_back(vey_render::missiles::Volley{picture::testing::missile(kFirstChain + v * kVolleyMembers),
                                                       volleys.back(), {0.0f, 0.0f, 0.0f}, kVolleyMembers});
    }
  }

  static constexpr std::uint64_t kFirstChain = 100000;
  static constexpr std::uint16_t kVolleyMembers = 4;

  std::vector<proto::ShipId> ids;
  std::vector<GridPos> places;
  std::vector<GridPos> points;
  std::vector<GridPos> volleys;
  std::vector<vey_render::missiles::Volley> read_back;  // the volleys where the GPU has them
};

// The frame's inputs over the busy match, its volleys read back at the render time.
ui::FrameIn busy_in(BusyMatch& match, ui::PictureView& view, const ui::settings::UiSettings& settings,
                    const ui::keys::Bindings& bindings) {
  return ui::FrameIn{.now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000),
                     .settings = settings,
                     .bindings = bindings,
                     .view = view,
                     .orders = nullptr,
                     .time = {25, 0.0f},
                     .size = {kFrameWidth, kFrameHeight},
                     .read_back_volleys = match.read_back,
                     .read_back_time = {25, 0.0f}};
}

void UiFrameBusy(benchmark::State& state) {
  BusyMatch match;
  ui::PictureView view(*match.picture, match.tables);
  const ui::settings::UiSettings settings;
  const auto bindings = ui::keys::Bindings::of(ui::keys::Preset{}, {});
  ui::Ui frame_ui = ui::Ui::at(GridPos{0, 0, -1280000});
  vey_bench::NullUiContext context(kFrameWidth, kFrameHeight);
  const ui::FrameIn in = busy_in(match, view, settings, bindings);
  // The lists reach their size, and the marks pushed apart ease to rest on their targets.
  for (int i = 0; i < 30; ++i) frame_ui.reuse(frame_ui.frame(context, in).labels);
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    auto out = frame_ui.frame(context, in);
    benchmark::DoNotOptimize(out);
    frame_ui.reuse(std::move(out.labels));  // as the play step does once the frame is drawn
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
  state.counters["handles"] = static_cast<double>(frame_ui.labels.marks.handles.size());
  state.counters["volleys"] = static_cast<double>(frame_ui.watch.volleys.size());
}
BENCHMARK(UiFrameBusy);

// The floor: the same ships (through the picture's view), path points and volleys projected once
// through a frame view, and the last overlays compared with the new: two copies of the overlays the
// busy frame hands out, which are equal, so the comparison runs to its end.
void UiFrameFloor(benchmark::State& state) {
  BusyMatch match;
  ui::PictureView view(*match.picture, match.tables);
  const ui::settings::UiSettings settings;
  const auto bindings = ui::keys::Bindings::of(ui::keys::Preset{}, {});
  vey_bench::NullUiContext context(kFrameWidth, kFrameHeight);
  ui::Ui frame_ui = ui::Ui::at(GridPos{0, 0, -1280000});
  const vey_render::overlay::Overlays kept = frame_ui.frame(context, busy_in(match, view, settings, bindings)).overlays.value();
  const vey_render::overlay::Overlays next = kept;
  ui::Ui rig_ui = ui::Ui::at(GridPos{0, 0, -1280000});
  const ui::camera::Projection frame = rig_ui.camera.rig.step(std::nullopt, settings, 0.0f, kFrameWidth, kFrameHeight);
  const vec4 rect(0.0f, 0.0f, kFrameWidth, kFrameHeight);
  for (auto _ : state) {
    float sum = 0.0f;
    const auto project = [&](vec3 relative) {
      vec3 s;
      if (vey_shader_common::draw_project(frame.view, rect, relative, s)) sum += s.x;
    };
    for (const proto::ShipId id : match.ids) {
      if (const auto drawn = view.drawn(id, frame.pose.eye, {25, 0.0f})) project(drawn->place);
    }
    for (const GridPos& point : match.points) project(ui::camera::offset_m(frame.pose.eye, point));
    for (const GridPos& volley : match.volleys) project(ui::camera::offset_m(frame.pose.eye, volley));
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(kept == next);
  }
}
BENCHMARK(UiFrameFloor);

}  // namespace
