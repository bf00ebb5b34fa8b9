// The settings overlay's frame (its 35 key rows among them) through the overlay frame and the UI
// pass, against replaying the same frame's recorded draw calls on bare toolkit draw lists (the
// floor of drawing those shapes and texts at all; the goal is at most twice the floor); and the
// heap allocations of an idle match frame with the controls sheet and the game menu open (the goal
// is none).
// The floor is the least work that paints the same shapes and texts: one toolkit call each, with
// no layout, no widgets and no settings read.
// Each text is laid out once, when first painted, and the controls sheet's rows and heading take no
// heap: the idle match frame makes no allocation (it made 46). The key rows read bindings, clashes
// and labels kept until a rebind changes, and the key boxes' identifiers are hashed once, so the
// settings frame makes no allocation either (it made 3).
// The facade keeps each text laid out from frame to frame, so a steady settings frame lays none out
// again, and finds it by its runs in place: with repetitions interleaved at random (load 20 to 27)
// it takes 1.35 times its floor in wall time in three runs (1.52 to 1.77 for the build before, run
// beside it), within the goal of at most twice.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include "bench/support/bare_replay.hpp"
#include "bench/support/bench_picture.hpp"
#include "bench/support/ui_pass_loop.hpp"
#include "vey-client/src/play/screens/corner.hpp"
#include "vey-client/src/play/screens/overlays/show.hpp"
#include "vey-client/src/play/ui/panels/controls.hpp"
#include "vey-client/src/play/ui/panels/pen.hpp"
#include "vey-client/src/play/ui/pass/ui_pass.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"
#include "vey-render/src/face/ui.hpp"

namespace overlays_bench {

namespace pass = vey_client::play::ui::pass;
namespace ui = vey_client::play::ui;
namespace screens = vey_client::play::screens;
using Rec = pass::testing::RecordingUiContext;

constexpr float kWidth = 1600;
constexpr float kHeight = 1000;
const screens::Instant kAt = screens::Instant{} + std::chrono::hours(1000);

// The settings overlay open on its working copy, two rebinds in it (one a clash), nothing captured.
struct SettingsOpen {
  screens::PaintState paint;
  screens::FrameContext frame;
  ui::settings::UiSettings live;
  screens::ScreenActs acts;

  SettingsOpen() {
    live.bindings = {{"Stop", "KeyJ", false, false}, {"Lock", "KeyJ", false, false}};
    paint.now = kAt;
    frame.now = kAt;
    frame.settings = &live;
    frame.saves_settings = true;
    paint.open(screens::Overlay::Settings, live);
    acts.reserve(16);
  }
  void layout(pass::UiContext& context) {
    acts.clear();
    screens::overlays::show(context, paint, frame, acts);
  }
};

void BM_SettingsFrame(benchmark::State& state) {
  pass::UiPass pass;
  vey_render::ui::UiFrame kept;
  const pass::FrameShape shape{.width = kWidth, .height = kHeight};
  SettingsOpen open;
  const auto layout = [&](pass::UiContext& context) { open.layout(context); };
  vey_bench::time_ui_pass(state, pass, shape, kept, layout);
  state.counters["vertices"] = static_cast<double>(kept.primitives.vertices().size());
}
BENCHMARK(BM_SettingsFrame);

void BM_SettingsReplayBare(benchmark::State& state) {
  Rec recorded{pass::Vec2{kWidth, kHeight}};
  {
    SettingsOpen open;
    open.layout(recorded);
  }
  vey_bench::time_bare_replay(state, recorded, kWidth, kHeight);
}
BENCHMARK(BM_SettingsReplayBare);

// A match frame with nothing moving: the controls sheet drawn by the panel pass's step and the
// corner with the game menu open over it, through the UI pass. Counts the heap allocations.
void BM_IdleSheetAndMenuFrame(benchmark::State& state) {
  vey_bench::BenchPicture match;
  ui::PictureView view(*match.picture, match.tables);
  const ui::settings::UiSettings settings;
  const auto bindings = ui::keys::Bindings::of(ui::keys::Preset{}, {});
  ui::Ui match_ui = ui::Ui::at(vey_shader_common::GridPos{0, 0, 0});
  match_ui.notices.controls_shown = true;
  const std::optional<ui::PickLook> no_banner;
  const ui::panels::PanelsIn in{.now = kAt,
                                .ui = match_ui,
                                .settings = settings,
                                .bindings = bindings,
                                .view = view,
                                .drawn_origin = {},
                                .problems = {},
                                .pick_banner = no_banner,
                                .time = {25, 0.0f}};
  ui::panels::PanelsOut out;
  screens::PaintState paint;
  paint.now = kAt;
  paint.game_menu = true;
  screens::FrameContext frame;
  frame.now = kAt;
  frame.settings = &settings;
  const screens::view::CornerView corner{60.0f, pass::Rect{{500, 10}, {1100, 44}}};
  screens::ScreenActs acts;
  acts.reserve(16);

  pass::UiPass pass;
  vey_render::ui::UiFrame kept;
  const pass::FrameShape shape{.width = kWidth, .height = kHeight};
  // The sheet's part alone is left out with the benchmark's argument 0: the game menu's share.
  const bool sheet = state.range(0) != 0;
  const auto layout = [&](pass::UiContext& context) {
    out.clear();
    const ui::Pen pen = ui::panels::frame_pen(context, in);
    if (sheet) ui::panels::controls::show(pen, in, out);
    screens::corner::show(context, paint, frame, corner, true, acts);
  };
  vey_bench::time_ui_pass(state, pass, shape, kept, layout);
}
BENCHMARK(BM_IdleSheetAndMenuFrame)->Arg(1)->Arg(0);

}  // namespace overlays_bench
